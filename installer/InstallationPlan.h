#pragma once
// What the installation runs and decides, without running anything: the order of its stages
// from what the run has found, command lines, status texts, the machine-name search, the runtime
// installer's exit codes and the Hyper-V script choice.
#include "InstallationChoices.h"
#include "MachineList.h"
#include "MachineOwner.h"
#include "VirtualBoxVersion.h"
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

// The user's choices, read once when the run starts.
struct TInstallationChoices {
    TInstallationType Type = TInstallationType::Full;
    THyperVChoice HyperV = THyperVChoice::DoNothing;
    // An unattended run: the starter's package installs without its dialogs, logging into the
    // working folder, and its log is kept in the run's own log.
    bool Unattended = false;
    // Keep the verified appliance in the store for the PC's other users even when the machines
    // are imported now (a PC that several people share).
    bool KeepAppliance = false;
};

// What an installation run has found on the PC so far. Each fact is filled in by the stage that
// looks for it; what has not been looked for yet is empty.
struct TInstallationFound {
    std::optional<TDesktopFacts> Desktop = {}; // the person at the desktop and their shell
    bool CompanionInPlace = false;             // the appliance beside the installer may be imported where it lies
    // VBoxManage where only administrators put it (empty text: VirtualBox is not installed), and
    // whether that VirtualBox is older than Corvel's machines need.
    std::optional<std::wstring> VBoxManage = {};
    bool VirtualBoxTooOld = false;
    std::optional<std::wstring> RunningMachines = {}; // the person's machines running in it (asked only when too old)
    std::wstring InstalledVBoxManage = {};            // VBoxManage found again once the carried VirtualBox is in
    struct TListing {
        bool Failed = false;     // VBoxManage could not be started as the person at the desktop
        bool Registered = false; // their VirtualBox already lists a Corvel machine
    };
    std::optional<TListing> Listing = {};
    struct TMachineFolder {
        std::wstring Path = {};     // the person's machine folder; empty when it could not be read
        std::wstring InTheWay = {}; // what an interrupted import left there, VirtualBox not knowing it
    };
    std::optional<TMachineFolder> MachineFolder = {};
    struct TStarter {
        std::wstring File = {};                   // the installed starter; empty: none
        std::optional<std::wstring> Version = {}; // its package's version, as Windows Installer registered it
    };
    std::optional<TStarter> Starter = {};
};

// The installation's stages, in the order they run. A stage whose name begins with Find, Ask,
// List or Look only learns something for the plan; the rest act (or refuse to).
enum class TInstallationAction {
    LookAtCompanion, // the person at the desktop; whether the appliance beside the installer is read in place
    FindVirtualBox,  // step 1
    AskRunningMachines,
    RefuseVirtualBoxUpdate, // too old, but a machine of the person's runs in it
    UnpackRuntime,          // steps 2 and 3: the C++ runtime, for a PC without VirtualBox
    InstallRuntime,
    UnpackVirtualBox, // steps 4 and 5
    InstallVirtualBox,
    FindInstalledVirtualBox,
    ListMachines,     // step 6
    StoreForEachUser, // step 7 without an import: the appliance kept for each user's starter
    FindLeftovers,
    RefuseLeftovers, // an interrupted import's folder is in the way
    ReadyAppliance,  // step 7: from the store, checked where it lies, or copied out
    CheckRoom,
    LetPersonRead,
    ImportMachines, // step 8
    FindStarter,    // step 9
    UnpackStarter,  // steps 10 and 11
    InstallStarter,
    FindInstalledStarter,
    UnpackHyperVScript, // steps 12 and 13
    RunHyperVScript,
    RegisterForRemoval,
};
// Whether the stage changes the PC (or refuses to): a run of none but the others found
// everything already installed.
bool ChangesThePc(TInstallationAction Action);

struct TInstallationPlan {
    // What runs, in order, as far as the facts found so far decide; it ends at the stage that
    // finds the next fact the plan needs, or at the last stage.
    std::vector<TInstallationAction> Stages;
    TMachinesPlan Whose{TImportPlan::AsDesktopUser, L""}; // once the desktop is known
    TVirtualBoxPlan VirtualBox = TVirtualBoxPlan::Keep;   // once VirtualBox was looked for
    TAppliancePlan Appliance;                             // once the machines were listed
    TStarterPlan Starter = TStarterPlan::Keep;            // once the starter was looked for
    std::optional<THyperVScript> HyperVScript;
};
// The plan for Choices on what has been found. Facts only ever fill in, so each plan begins with
// the stages of the plan before it: a run applies the stages one by one, planning again after
// each.
TInstallationPlan PlanInstallation(const TInstallationChoices& Choices, const TInstallationFound& Found);

// The line both Hyper-V scripts end with once they have changed Windows' settings; a script that
// stops before (a Windows older than 10, which needs no change) changes nothing and needs no restart.
inline constexpr wchar_t HYPERV_SCRIPT_CHANGED_LINE[] = L"Reboot your system for the above changes to take effect.";

} // namespace CorvelInstaller
