#pragma once
// What both elevated programs need of the machine and of their window: Corvel's places, the
// programs they run (with their own rights, or as the person at the desktop), and what a removal
// takes away. The installation's own needs extend it (TInstallationHost); a removal's host has
// these and no more.
#include "ExecuteCore.h"
#include "MachineOwner.h"
#include "StageRunner.h"
#include "VirtualBoxSettings.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CorvelInstaller {

enum class TRemoved { Now, AtRestart, Failed };

// Operations that raise are turned into the stage's failure text by the engine that calls them.
struct TVirtualBoxHome {
    std::wstring VBoxUserHome, UserProfile;
};

class TMachineHost : public TRunHost {
public:
    // What the elevated programs may trust on this machine: the 64-bit Program Files folder and
    // the folder VirtualBox's installer recorded.
    virtual std::wstring ProgramFilesFolder() = 0;
    virtual std::optional<std::wstring> VirtualBoxInstallDir() = 0;
    virtual bool FileExists(const std::wstring& Path) = 0;
    virtual bool FolderExists(const std::wstring& Path) = 0;
    // Runs a command line with its framed output in Output; true exactly on exit code 0.
    // Raises when the program cannot be started.
    virtual bool Run(const std::wstring& CommandLine, CorvelUtils::TStrings& Output, std::uint32_t& ExitCode) = 0;
    // Who is signed in at the desktop the program was started from.
    virtual TDesktopFacts DesktopFacts() = 0;
    // The same as Run for VBoxManage, as the signed-in desktop user, whose VirtualBox the machines
    // belong to; never with the program's own token: raises when it cannot be started as them.
    // OutputSeen, when given, sees the output as it arrives.
    virtual bool RunAsUser(const std::wstring& CommandLine, CorvelUtils::TStrings& Output, std::uint32_t& ExitCode,
                           const CorvelUtils::TOutputSeen& OutputSeen = {}) = 0;
    // Runs Look while the program acts as the signed-in desktop user, so that what it reads of a
    // folder the user named (the machine folder their VirtualBox tells) is read with the user's
    // rights, and a network share with the user's credentials, never with the program's own
    // token. False, without running Look, when the program cannot act as them.
    virtual bool AsDesktopUser(const std::function<void()>& Look) = 0;
    // The desktop user's VirtualBox home (VBOX_USER_HOME, often empty) and profile folder, from
    // that user's own environment; nothing when nobody is signed in at the desktop.
    virtual std::optional<TVirtualBoxHome> DesktopUsersVirtualBoxHome() = 0;
    // VirtualBox's settings file at Path, read as whoever this program acts as now (the desktop
    // user, inside AsDesktopUser).
    virtual CorvelUtils::TSettingsRead ReadVirtualBoxSettings(const std::wstring& Path) = 0;
    // Adds the text of a log that a program wrote to the run's log; says so when there is none.
    virtual void KeepLogText(const std::wstring& FileName) = 0;
    // Waits, keeping the window alive.
    virtual void Pause(unsigned Milliseconds) = 0;
    // Waits, a bounded time, until Windows Installer runs no other installation; false when it
    // still does (a package installed or removed now would end with 1618).
    virtual bool WaitForWindowsInstaller() = 0;

    // The product code of the starter's package installed for the machine, when there is one.
    virtual std::optional<std::wstring> RegisteredStarterProductCode() = 0;
    // The store's record, copy and folder; true when none of them is left.
    virtual bool RemoveStore(const std::wstring& Folder) = 0;
    // Removes a file, or, when it is in use (the running removal program), has Windows remove it
    // at the next restart.
    virtual TRemoved RemoveFile(const std::wstring& Path) = 0;
    // Removes a folder that is empty; false when it is still there.
    virtual bool RemoveEmptyFolder(const std::wstring& Path) = 0;
    // Corvel's entry in Windows' installed apps (HKLM, 64-bit view) removed; true when it is gone.
    virtual bool RemoveUninstallEntry() = 0;
};

// The first candidate that exists, or empty.
std::wstring FirstExisting(TMachineHost& Host, const std::vector<std::wstring>& Candidates);
// Where an elevated program looks for VBoxManage, in order: only places that only administrators
// can change. ProgramFiles is the 64-bit Program Files folder; InstallDir the folder VirtualBox's
// installer recorded.
std::vector<std::wstring> VBoxManageCandidates(const std::wstring& ProgramFiles,
                                               const std::optional<std::wstring>& InstallDir);
// VBoxManage where only administrators can put it (Program Files, the folder VirtualBox's
// installer recorded); empty when it is in neither.
std::wstring TrustedVBoxManage(TMachineHost& Host);

// Whether Windows Installer runs no other installation, after the host's bounded wait. When it
// still does, the log says that NotDone ("the starter's package was not removed") and which run
// to try again later (Again: "the removal").
bool WindowsInstallerFree(TMachineHost& Host, const std::wstring& NotDone, const std::wstring& Again);

// Windows Installer's "installed, a restart is needed", which the VC++ runtime's installer
// returns too.
inline constexpr std::uint32_t RESTART_NEEDED_EXIT_CODE = 3010;
// Windows Installer's "another installation is already in progress".
inline constexpr std::uint32_t ANOTHER_INSTALLATION_EXIT_CODE = 1618;
// Corvel's own folder and the appliance store below Program Files, each with its delimiter.
std::wstring CorvelFolder(TMachineHost& Host);
std::wstring ApplianceStoreFolder(TMachineHost& Host);
// The signed-in user's machine folder, from their VirtualBox's own settings file, read as them
// (VBoxManage's labels are translated into the user's language); empty when it cannot be learnt.
std::wstring UsersMachineFolder(TMachineHost& Host);

} // namespace CorvelInstaller
