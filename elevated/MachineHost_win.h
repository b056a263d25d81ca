#pragma once
// The machine host of both elevated programs on Windows: Corvel's places, the programs they
// start (with their own rights in the working folder, or with the desktop user's token), and the
// removal's registry values, files and folders; the window's status line, log and Cancel button
// through the callbacks it is given.
#include "Files_win.h"
#include "Processes_win.h"
#include "DesktopUser_win.h"
#include "MachineHost.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CorvelInstaller {

class TMachineHostWin final : public TMachineHost {
public:
    TMachineHostWin(CorvelUtils::TStrings& StatusLog, std::function<void(int, const std::wstring&)> ShowStatus,
                    std::function<void()> EnableCancelButton);

    // The programs the run starts with the program's rights work in Folder (the working
    // folder, with its delimiter), with a temporary folder inside it and the system's
    // environment, not the user's.
    void WorkIn(const std::wstring& Folder);

    void SetNextStatus(int Step, const std::wstring& Status) override { ShowStatus(Step, Status); }
    CorvelUtils::TStrings& Log() override { return StatusLog; }
    void EnableCancel() override { EnableCancelButton(); }
    void ShowStepProgress(int Step, int Percent) override
    {
        if (ShowProgress)
            ShowProgress(Step, Percent);
    }
    // Where a long step's progress goes (the wizard's bar); nowhere when not set.
    void OnStepProgress(std::function<void(int, int)> Show) { ShowProgress = std::move(Show); }

    std::wstring ProgramFilesFolder() override;
    std::optional<std::wstring> VirtualBoxInstallDir() override;
    bool FileExists(const std::wstring& Path) override;
    bool FolderExists(const std::wstring& Path) override;
    bool Run(const std::wstring& CommandLine, CorvelUtils::TStrings& Output, std::uint32_t& ExitCode) override;
    TDesktopFacts DesktopFacts() override;
    bool RunAsUser(const std::wstring& CommandLine, CorvelUtils::TStrings& Output, std::uint32_t& ExitCode,
                   const CorvelUtils::TOutputSeen& OutputSeen = {}) override;
    bool AsDesktopUser(const std::function<void()>& Look) override;
    void KeepLogText(const std::wstring& FileName) override;
    std::optional<TVirtualBoxHome> DesktopUsersVirtualBoxHome() override;
    CorvelUtils::TSettingsRead ReadVirtualBoxSettings(const std::wstring& Path) override
    {
        return CorvelUtils::ReadVirtualBoxSettingsFile(Path);
    }
    void Pause(unsigned Milliseconds) override;
    bool WaitForWindowsInstaller() override;
    std::optional<std::wstring> RegisteredStarterProductCode() override;
    bool RemoveStore(const std::wstring& Folder) override;
    TRemoved RemoveFile(const std::wstring& Path) override;
    bool RemoveEmptyFolder(const std::wstring& Path) override;
    bool RemoveUninstallEntry() override;

    // The desktop user, learnt once, on first use.
    TDesktopUser& DesktopUser();

private:
    CorvelUtils::TStrings& StatusLog;
    std::function<void(int, const std::wstring&)> ShowStatus;
    std::function<void()> EnableCancelButton;
    std::optional<TDesktopUser> TheDesktopUser;
    std::optional<CorvelUtils::TChildPlace> Place;
    std::function<void(int, int)> ShowProgress;
};

// The product codes of the starter's packages (by its upgrade code) that Windows Installer knows.
std::vector<std::wstring> RelatedStarterProducts();
// The starter's package installed for the machine: its product code and version.
struct TStarterPackage {
    std::wstring ProductCode;
    std::wstring Version;
};
std::optional<TStarterPackage> RegisteredStarterPackage();
// True when Path is a folder and no link.
bool IsPlainFolder(const std::wstring& Path);
// The registry view of Corvel's machine-wide keys.
constexpr REGSAM MACHINE_VIEW = KEY_WOW64_64KEY;

} // namespace CorvelInstaller
