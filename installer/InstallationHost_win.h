#pragma once
// The installation run's host on Windows: the installer's own resources and file, the common
// utilities' program lookup, command runner and stream saving, and the window's status line,
// log and Cancel button through the callbacks it is given.
#include "CorvelUtils.h"
#include "DesktopUser_win.h"
#include "InstallationEngine.h"

#include <functional>

namespace CorvelInstaller {

class TInstallationHostWin final : public TInstallationHost {
public:
    TInstallationHostWin(CorvelUtils::TStrings& StatusLog, std::function<void(int, const std::wstring&)> ShowStatus,
                         std::function<void()> EnableCancelButton);

    // The programs the run starts with the installer's rights work in Folder (the working
    // folder, with its delimiter), with a temporary folder inside it and the system's
    // environment, not the user's.
    void WorkIn(const std::wstring& Folder);

    void SetNextStatus(int Step, const std::wstring& Status) override { ShowStatus(Step, Status); }
    CorvelUtils::TStrings& Log() override { return StatusLog; }
    void EnableCancel() override { EnableCancelButton(); }

    std::wstring ProgramFilesFolder() override;
    std::optional<std::wstring> VirtualBoxInstallDir() override;
    std::optional<std::wstring> RegisteredStarterPath() override;
    std::optional<std::wstring> RegisteredStarterVersion() override;
    bool FileExists(const std::wstring& Path) override;
    bool FolderExists(const std::wstring& Path) override;
    bool UnpackPayload(const std::wstring& ResourceName, const std::wstring& FileName) override;
    std::string PayloadText(const std::wstring& ResourceName) override;
    bool Run(const std::wstring& CommandLine, CorvelUtils::TStrings& Output, std::uint32_t& ExitCode) override;
    TDesktopFacts DesktopFacts() override;
    bool RunAsUser(const std::wstring& CommandLine, CorvelUtils::TStrings& Output, std::uint32_t& ExitCode,
                   const CorvelUtils::TOutputSeen& OutputSeen = {}) override;
    void ShowStepProgress(int Step, int Percent) override
    {
        if (ShowProgress)
            ShowProgress(Step, Percent);
    }
    // Where a long step's progress goes (the wizard's bar); nowhere when not set.
    void OnStepProgress(std::function<void(int, int)> Show) { ShowProgress = std::move(Show); }
    std::unique_ptr<CorvelUtils::TStream> OpenInstallerFile() override;
    std::unique_ptr<CorvelUtils::TStream> OpenCompanionFile() override;
    bool SaveStream(CorvelUtils::TStream& Source, const std::wstring& FileName) override;
    std::unique_ptr<TDigest> NewSha256() override;
    bool DeleteWrittenFile(const std::wstring& FileName) override;
    void KeepLogText(const std::wstring& FileName) override;
    std::unique_ptr<CorvelUtils::TStream> OpenWrittenFile(const std::wstring& FileName) override;
    std::optional<std::uint64_t> FreeBytesAt(const std::wstring& Folder) override;
    bool LetDesktopUserRead(const std::wstring& FileName) override;
    bool PrepareStore(const std::wstring& Folder) override;
    bool WriteStoreRecord(const CorvelFacts::TStoreRecord& Record) override;
    bool MakeCorvelFolder(const std::wstring& Folder) override;
    std::uint64_t FileBytes(const std::wstring& Path) override;
    bool WriteUninstallEntry(const std::vector<TEntryValue>& Values) override;
    bool RemoveUninstallEntry() override;
    std::optional<std::wstring> RegisteredStarterProductCode() override;
    bool RemoveStore(const std::wstring& Folder) override;
    TRemoved RemoveFile(const std::wstring& Path) override;
    bool RemoveEmptyFolder(const std::wstring& Path) override;
    void Pause(unsigned Milliseconds) override;

private:
    CorvelUtils::TStrings& StatusLog;
    std::function<void(int, const std::wstring&)> ShowStatus;
    std::function<void()> EnableCancelButton;
    std::optional<TDesktopUser> DesktopUser;
    std::optional<CorvelUtils::TChildPlace> Place;
    std::function<void(int, int)> ShowProgress;
};

// Whether the running installer is whole (the check at start-up, before anything is unpacked):
// its own file cheaply, and a companion file it names in full. Problem is empty when it is
// whole; otherwise BoxText is what the user is told.
struct TStartUpCheck {
    std::wstring Problem;
    std::wstring BoxText;
    std::int64_t ApplianceSize = 0; // as the build recorded it
};
TStartUpCheck CheckOwnInstallerFile();

// The companion file beside the running installer.
std::wstring OwnCompanionPath();

} // namespace CorvelInstaller
