#pragma once
// The installation run's host on Windows: the machine host both elevated programs share, and
// the installation's own needs: the installer's payloads and its own file, the starter's
// package, the store, Corvel's folder and its entry in the installed apps.
#include "ElevatedRun_win.h"
#include "InstallationEngine.h"
#include "MachineHost_win.h"

#include <functional>

namespace CorvelInstaller {

// The shared part is the machine host's, which the removal program uses alone.
class TInstallationHostWin final : public TInstallationHost {
public:
    TInstallationHostWin(CorvelUtils::TStrings& StatusLog, std::function<void(int, const std::wstring&)> ShowStatus,
                         std::function<void()> EnableCancelButton)
        : Machine(StatusLog, std::move(ShowStatus), std::move(EnableCancelButton))
    {
    }
    void WorkIn(const std::wstring& Folder) { Machine.WorkIn(Folder); }

    void SetNextStatus(int Step, const std::wstring& Status) override { Machine.SetNextStatus(Step, Status); }
    CorvelUtils::TStrings& Log() override { return Machine.Log(); }
    void EnableCancel() override { Machine.EnableCancel(); }
    void ShowStepProgress(int Step, int Percent) override
    {
        if (ShowProgress)
            ShowProgress(Step, Percent);
    }
    // Where a long step's progress goes (the wizard's bar); nowhere when not set.
    void OnStepProgress(std::function<void(int, int)> Show) { ShowProgress = std::move(Show); }

    std::wstring ProgramFilesFolder() override { return Machine.ProgramFilesFolder(); }
    std::optional<std::wstring> VirtualBoxInstallDir() override { return Machine.VirtualBoxInstallDir(); }
    bool FileExists(const std::wstring& Path) override { return Machine.FileExists(Path); }
    bool FolderExists(const std::wstring& Path) override { return Machine.FolderExists(Path); }
    bool Run(const std::wstring& CommandLine, CorvelUtils::TStrings& Output, std::uint32_t& ExitCode) override
    {
        return Machine.Run(CommandLine, Output, ExitCode);
    }
    TDesktopFacts DesktopFacts() override { return Machine.DesktopFacts(); }
    bool RunAsUser(const std::wstring& CommandLine, CorvelUtils::TStrings& Output, std::uint32_t& ExitCode,
                   const CorvelUtils::TOutputSeen& OutputSeen = {}) override
    {
        return Machine.RunAsUser(CommandLine, Output, ExitCode, OutputSeen);
    }
    bool AsDesktopUser(const std::function<void()>& Look) override { return Machine.AsDesktopUser(Look); }
    void KeepLogText(const std::wstring& FileName) override { Machine.KeepLogText(FileName); }
    std::optional<TVirtualBoxHome> DesktopUsersVirtualBoxHome() override
    {
        return Machine.DesktopUsersVirtualBoxHome();
    }
    CorvelUtils::TSettingsRead ReadVirtualBoxSettings(const std::wstring& Path) override
    {
        return Machine.ReadVirtualBoxSettings(Path);
    }
    void Pause(unsigned Milliseconds) override { Machine.Pause(Milliseconds); }
    std::optional<std::wstring> RegisteredStarterProductCode() override
    {
        return Machine.RegisteredStarterProductCode();
    }
    bool RemoveStore(const std::wstring& Folder) override { return Machine.RemoveStore(Folder); }
    TRemoved RemoveFile(const std::wstring& Path) override { return Machine.RemoveFile(Path); }
    bool RemoveEmptyFolder(const std::wstring& Path) override { return Machine.RemoveEmptyFolder(Path); }
    bool RemoveUninstallEntry() override { return Machine.RemoveUninstallEntry(); }

    std::optional<std::wstring> RegisteredStarterPath() override;
    std::optional<std::wstring> RegisteredStarterVersion() override;
    bool UnpackPayload(const std::wstring& ResourceName, const std::wstring& FileName) override;
    std::string PayloadText(const std::wstring& ResourceName) override;
    std::unique_ptr<CorvelUtils::TStream> OpenInstallerFile() override;
    std::unique_ptr<CorvelUtils::TStream> OpenCompanionFile() override;
    std::wstring CompanionFilePath() override;
    TCompanionLook LookAtCompanion(const std::wstring& Path) override;
    std::unique_ptr<THashing> StartHashing(std::unique_ptr<CorvelUtils::TStream> Source) override;
    bool SaveStream(CorvelUtils::TStream& Source, const std::wstring& FileName) override;
    std::unique_ptr<TDigest> NewSha256() override;
    bool DeleteWrittenFile(const std::wstring& FileName) override;
    std::unique_ptr<CorvelUtils::TStream> OpenWrittenFile(const std::wstring& FileName) override;
    std::optional<std::uint64_t> FreeBytesAt(const std::wstring& Folder) override;
    bool LetDesktopUserRead(const std::wstring& FileName) override;
    bool PrepareStore(const std::wstring& Folder) override;
    bool WriteStoreRecord(const CorvelFacts::TStoreRecord& Record) override;
    bool MakeCorvelFolder(const std::wstring& Folder) override;
    std::uint64_t FileBytes(const std::wstring& Path) override;
    bool WriteUninstallEntry(const std::vector<TEntryValue>& Values) override;
    std::optional<std::size_t> CancelPendingDeletes(const std::wstring& Folder) override;
    bool WaitForWindowsInstaller() override { return Machine.WaitForWindowsInstaller(); }
    std::wstring ProgramFileVersion(const std::wstring& Path) override;

private:
    // True when no one but administrators may change Folder and the folders on the way; the log
    // says why not.
    bool OnlyAdministratorsChange(const std::wstring& Folder);

    TMachineHostWin Machine;
    std::function<void(int, int)> ShowProgress;
};

// Whether the running installer is whole (the check at start-up, before anything is unpacked):
// its own file cheaply, and a companion file it names in full.
TStartUpCheck CheckOwnInstallerFile();

// The companion file beside the running installer.
std::wstring OwnCompanionPath();

} // namespace CorvelInstaller
