#pragma once
// What the three installation steps run and decide, without running anything: command
// lines, status texts, the machine-name search, the runtime installer's exit codes and the
// Hyper-V script choice.
#include "MachineList.h"
#include "MachineOwner.h"
#include "VBoxManageCommands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace CorvelInstaller {

// Command lines A to D, the package installation and the Hyper-V script.
std::wstring VcRedistCommand(const std::wstring& UnpackPath);
std::wstring VirtualBoxInstallerCommand(const std::wstring& UnpackPath);
// The completion page's description, naming the account the machines were set up for (none when
// the run set them up for nobody), and how the PC's other users get theirs: from Corvel Starter
// when the appliance was kept on the PC (KeptForEachUser), else by running the installer.
std::wstring CompletedText(const std::wstring& MachinesSetUpFor, bool KeptForEachUser = false);
// The completion page's description after a run that found everything already installed.
inline const std::wstring ALREADY_INSTALLED_TEXT = L"Corvel was already installed; nothing needed to be done.";

using CorvelUtils::DeleteMachineCommand;
using CorvelUtils::ImportCommand;
using CorvelUtils::ListVmsCommand;
using CorvelUtils::PowerOffCommand;
using CorvelUtils::RunningVmsCommand;
using CorvelUtils::VersionCommand;
std::wstring StarterPackageCommand(const std::wstring& UnpackPath);
// The same without the package's dialogs (/qn), logging everything into PackageLog.
std::wstring UnattendedStarterPackageCommand(const std::wstring& UnpackPath, const std::wstring& PackageLog);
std::wstring HyperVScriptCommand(const std::wstring& UnpackPath, const std::wstring& ScriptFile);

using CorvelUtils::ListsCorvelMachine;

// Where the elevated installer looks for an installed starter, in order: only places that only
// administrators can change (VBoxManage's: MachineHost.h). ProgramFiles is the 64-bit Program
// Files folder; Registered the file Windows Installer registered for the starter's package.
std::vector<std::wstring> StarterCandidates(const std::wstring& ProgramFiles,
                                            const std::optional<std::wstring>& Registered);

// The runtime installer's exit codes that mean it is in place: what each means, or nothing
// for a failure.
std::optional<std::wstring> VcRedistSuccess(std::uint32_t ExitCode);

// What an installer's exit code means where Windows Installer or the vendors document it
// (1602, 1603, 1618, 1638, 3010, 1641 ...); nothing for a code they do not.
std::optional<std::wstring> InstallerExitCodeMeaning(std::uint32_t ExitCode);
// The log's line for an installer that failed: the program, its exit code and its meaning.
std::wstring InstallerFailureLine(const std::wstring& Program, std::uint32_t ExitCode);

// Whether the starter's package (version Packaged) should replace the installed one (version
// Installed, as Windows Installer registered it): only when it is newer, compared number by
// number ("2.0.10" is newer than "2.0.9"). An unreadable version is never replaced.
bool PackageUpgradesStarter(const std::wstring& Installed, const std::wstring& Packaged);
// What a full installation does with the starter, from what it found: the file at its place
// (empty: none) and the version Windows Installer registered for the package (none: not
// installed by the package, or not readable), against the version the installer carries.
enum class TStarterPlan { Keep, Upgrade, Install };
TStarterPlan PlanStarter(const std::wstring& Installed, const std::optional<std::wstring>& Version,
                         const std::wstring& Packaged);

struct THyperVScript {
    std::wstring Resource, File, Type;
};
// Nothing for Do Nothing; otherwise the disable script, or the re-enable script for any
// other state.
std::optional<THyperVScript> HyperVScriptFor(bool DoNothing, bool Disable);
// What the run has learnt by the time the machines are to be set up.
struct TApplianceFacts {
    TImportPlan Whose = TImportPlan::AsDesktopUser; // WhoseMachines
    bool ListingFailed = false;                     // VBoxManage could not be started as the person at the desktop
    bool MachinesRegistered = false;                // their VirtualBox already lists a Corvel machine
    bool KeepAppliance = false;                     // kept for the PC's other users too (/keepappliance)
    bool CompanionInPlace = false;                  // the appliance beside the installer may be imported where it lies
};
// Where the appliance the machines are imported from comes from.
enum class TApplianceSource {
    InPlace,     // the file beside the installer, checked and held while VirtualBox reads it
    WorkingCopy, // copied out into the protected working folder, checked as it is copied
    Store,       // the copy kept below Program Files, which every account may read
};
struct TAppliancePlan {
    bool Import = false;      // the machines are imported now, as the person at the desktop
    bool KeepInStore = false; // a checked copy is kept for each user's starter
    TApplianceSource Source = TApplianceSource::WorkingCopy; // what the import reads
    bool LetPersonRead = false;  // the working copy is made readable to the account it is imported for
    bool SetUpByStarter = false; // each user sets the machines up from the starter: the log says so
};
TAppliancePlan PlanAppliance(const TApplianceFacts& Facts);

// The line both Hyper-V scripts end with once they have changed Windows' settings; a script that
// stops before (a Windows older than 10, which needs no change) changes nothing and needs no restart.
inline constexpr wchar_t HYPERV_SCRIPT_CHANGED_LINE[] = L"Reboot your system for the above changes to take effect.";

} // namespace CorvelInstaller
