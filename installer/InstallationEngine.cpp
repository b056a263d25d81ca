/*
 * Carries out an installation by planning, acting and planning again. InstallationBuildIn asks
 * PlanInstallation for the list of actions and hands the first one not yet done to Apply, whose
 * findings go into Found and so shape the next plan. Later actions read Found's optional values
 * without asking whether they are set, so the order of the plan matters. Setup programs run
 * through Machine.Run, while VBoxManage runs as the person at the desktop. An action that returns
 * false ends the run, and Run turns an exception that gets past the stages into a failure too.
 */
#include "InstallationEngine.h"

#include "ApplianceRoom.h"
#include "ImportProgress.h"
#include "InstallationPlan.h"
#include "InstallerFile.h"
#include "UninstallEntry.h"
#include "VirtualBoxVersion.h"
#include "MachineList.h"
#include "PathText.h"
#include "ProductFacts.h"
#include "TextConv.h"

#include <exception>
#include <utility>

namespace CorvelInstaller {

using namespace CorvelFacts;
using CorvelUtils::TStringList;
using CorvelUtils::Utf8ToWide;

namespace {

using TStage = TInstallationStage;

// The comma at its end closes the inserted phrase, because RunInstaller and WindowsInstallerFree
// put a verb behind it, as in "package, was not started".
const std::wstring STARTER_PACKAGE_PROGRAM = L"Windows Installer (msiexec), installing the starter's package,";

// Stages whose texts do not depend on the choices. A stage with an empty status is the second
// half of the stage before it. A payload that could not be written whole fails its stage like
// a missing one: nothing is ever run that this run did not write.
const TStage CHECK_VIRTUALBOX{1, L"Checking if VirtualBox is already installed...",
                              L"A critical error occurred while looking for VirtualBox.", L""};
const TStage UNPACK_VCREDIST{2, L"Unpacking VC++ Redistributable installer...",
                             L"VC++ Redistributable installer could not be unpacked.",
                             L"VC++ Redistributable installer could not be unpacked."};
const TStage INSTALL_VCREDIST{3, L"Installing VC++ Redistributable...",
                              L"A critical error occurred while installing the VC++ Redistributable.",
                              L"VC++ Redistributable installation failed."};
const TStage UNPACK_VIRTUALBOX{4, L"Unpacking VirtualBox installer...", L"VirtualBox installer could not be unpacked.",
                               L"VirtualBox installer could not be unpacked."};
const TStage INSTALL_VIRTUALBOX{5, L"Installing VirtualBox...",
                                L"A critical error occurred while installing VirtualBox.",
                                L"VirtualBox installation failed."};
const TStage FIND_INSTALLED_VIRTUALBOX{0, L"", L"A critical error occurred while looking for VirtualBox.",
                                       L"VirtualBox could not be installed."};
// The last text is empty because ListTheMachines never returns false. The work of
// CHECK_VIRTUALBOX, FIND_LEFTOVERS and CHECK_STARTER likewise returns nothing but true.
const TStage LIST_MACHINES{6, L"Detecting already existing Corvel VMs.",
                           L"A critical error occurred while getting a list of VMs from VirtualBox.", L""};
const TStage FIND_LEFTOVERS{0, L"", L"A critical error occurred while getting a list of VMs from VirtualBox.", L""};
const TStage UNPACK_APPLIANCE{7, L"Unpacking Corvel ova...", L"Failed to unpack Corvel ova.",
                              L"Failed to unpack Corvel ova."};
const TStage IMPORT_APPLIANCE{8, L"Installing Corvel-Gateway and Corvel-Workstation.",
                              L"A critical error occurred while installing Corvel virtual machines.",
                              L"Corvel virtual machine installation failed."};
const TStage CHECK_STARTER{9, L"Checking if Corvel-Starter is already installed...",
                           L"A critical error occurred while looking for Corvel-Starter.", L""};
const TStage UNPACK_STARTER{10, L"Unpacking Corvel-Starter installer...",
                            L"Corvel-Starter installer could not be unpacked.",
                            L"Corvel-Starter installer could not be unpacked."};
const TStage INSTALL_STARTER{11, L"Installing Corvel-Starter...",
                             L"A critical error occurred while installing Corvel-Starter.",
                             L"Corvel-Starter installation failed."};
// Steps 12 and 13 have no constants here: their texts name the Hyper-V script, so Apply builds
// them from the plan.
const TStage FIND_INSTALLED_STARTER{0, L"", L"A critical error occurred while looking for Corvel-Starter.",
                                    L"Corvel-Starter could not be installed."};

// Goes into ApplianceDamage's messages, both when the file is checked where it lies and when it is
// copied.
const wchar_t* const BESIDE_THE_INSTALLER = L"the appliance in the file beside the installer";

} // namespace

// UnpackPath has to end in a path delimiter, because file names are appended to it as they are.
TInstallationEngine::TInstallationEngine(TMachineHost& Machine, TInstallationHost& Host,
                                         const TInstallationChoices& Choices, std::wstring UnpackPath)
    : Machine(Machine), Host(Host), Stages(Machine), Choices(Choices), UnpackPath(std::move(UnpackPath))
{
}

// The path found after this run's own installation wins over the one found at the start, which may
// belong to the older VirtualBox. The result is empty when neither search has found one.
std::wstring TInstallationEngine::VBoxManagePath() const
{
    return Found.InstalledVBoxManage.empty() ? Found.VBoxManage.value_or(L"") : Found.InstalledVBoxManage;
}

// Returns true once a plan holds no action beyond those done. Done is a mere index, so each new
// plan has to repeat the finished actions at its beginning in the same order: after two actions
// the third plan is read at Stages[2].
bool TInstallationEngine::InstallationBuildIn()
{
    // What the run finds decides what follows: the plan is made again after each stage, and
    // begins with the stages already done.
    for (std::size_t Done = 0;; ++Done) {
        const TInstallationPlan Plan = PlanInstallation(Choices, Found);
        if (Done == Plan.Stages.size())
            break;
        const TInstallationAction Next = Plan.Stages[Done];
        // Set before the action runs, so that a change that fails halfway still counts as one.
        Changed = Changed || ChangesThePc(Next);
        if (!Apply(Next, Plan))
            return false;
    }
    Machine.SetNextStatus(MAX_STEPS, L"Installation completed!");
    return true;
}

// Carries out one action and returns false to end the run. A plan may name an action only after
// those that fill what it reads: AskRunningMachines needs Found.VBoxManage, FindLeftovers needs
// Found.Desktop, and CheckRoom needs Found.MachineFolder.
bool TInstallationEngine::Apply(TInstallationAction Action, const TInstallationPlan& Plan)
{
    // Builds the work for a stage without doing it, so that RunStage can show the status first.
    // The payload is held by reference and has to outlive the stage.
    const auto Unpack = [this](const TPayload& Payload) {
        return [this, &Payload] { return Host.UnpackPayload(Payload.Resource, UnpackPath + Payload.FileName); };
    };
    // Only where administrators alone can put a file: no current folder, PATH or drive search.
    const auto FindVBoxManage = [this] { return TrustedVBoxManage(Machine); };
    // Installed means at its place in Program Files, or where Windows Installer put the
    // starter's package: never a file of the same name somewhere on the drive.
    const auto StarterAtItsPlace = [this] {
        return FirstExisting(Machine, StarterCandidates(Machine.ProgramFilesFolder(), Host.RegisteredStarterPath()));
    };
    using enum TInstallationAction;
    switch (Action) {
    case LookAtCompanion:
        // Kept for the whole run: later actions take the person's name from here for their log
        // lines.
        Found.Desktop = Machine.DesktopFacts();
        // An appliance beside the installer that can be imported where it lies is hashed beside
        // the steps before the import, which mostly wait for other programs.
        StartCheckingCompanion(*Found.Desktop);
        // True even for a damaged companion file. Its problem waits in CompanionProblem until
        // CheckCompanionInPlace reports it.
        return true;
    case FindVirtualBox:
        return RunStage(CHECK_VIRTUALBOX, [&] {
            const std::wstring Path = FindVBoxManage();
            if (!Path.empty()) {
                Machine.Log().Add(L"Info: VirtualBox is already installed: " + Path + L".");
                Found.VirtualBoxTooOld = IsTooOld(Path, Plan.Whose.Plan);
            }
            // Stored even when empty: a value that is set but empty means that VirtualBox was
            // looked for and not found, while an unset one means that nobody has looked.
            Found.VBoxManage = Path;
            return true;
        });
    case AskRunningMachines:
        // Keeps the names and not just a yes or no, since RefuseVirtualBoxUpdate tells the person
        // which machines to close.
        Found.RunningMachines = RunningMachines(*Found.VBoxManage);
        return true;
    case RefuseVirtualBoxUpdate:
        // The person's work: the installer never stops a machine.
        Machine.Log().Add(L"Error: VirtualBox is to be updated, but " + *Found.RunningMachines +
                          L" runs in it. Close it (shut down its system), then run the installer again.");
        // Borrows the failure text of the installation step, although the VirtualBox installer is
        // not started in this case.
        return Stages.Fail(INSTALL_VIRTUALBOX.FailedText);
    case UnpackRuntime:
        return RunStage(UNPACK_VCREDIST, Unpack(VCREDIST));
    case InstallRuntime:
        return RunStage(INSTALL_VCREDIST, [this] { return InstallTheRuntime(); });
    case UnpackVirtualBox:
        return RunStage(UNPACK_VIRTUALBOX, Unpack(VBOX));
    case InstallVirtualBox:
        return RunStage(INSTALL_VIRTUALBOX, [this] {
            return RunInstaller(L"the VirtualBox installer", VirtualBoxInstallerCommand(UnpackPath));
        });
    case FindInstalledVirtualBox:
        // Assigns and tests in one go. An installer that reported success still fails the run here
        // when VBoxManage is not at a place where TrustedVBoxManage looks.
        return RunStage(FIND_INSTALLED_VIRTUALBOX,
                        [&] { return !(Found.InstalledVBoxManage = FindVBoxManage()).empty(); });
    case ListMachines:
        if (!RunStage(LIST_MACHINES, [&] { return ListTheMachines(Plan.Whose); }))
            return false;
        // ListTheMachines sets Listing on each of its ways out, so it can be read here without a
        // test.
        if (Found.Listing->Registered)
            Machine.Log().Add(L"Info: Corvel's virtual machines are already registered in this user's VirtualBox; "
                              L"they are not imported again.");
        return true;
    case StoreForEachUser:
        // Shows as step 7, like the unpacking in ReadyAppliance, but this action puts the
        // appliance into the store and imports nothing.
        if (!RunStage(UNPACK_APPLIANCE, [this] { return KeepInStore(); }))
            return false;
        Machine.Log().Add(SET_UP_BY_STARTER_LINE);
        return true;
    case FindLeftovers:
        // The comma yields true after a call that returns nothing. Finding a leftover is no
        // failure of the search; RefuseLeftovers is the action that stops the run for it.
        return RunStage(FIND_LEFTOVERS, [this] { return FindTheMachineFolder(), true; });
    case RefuseLeftovers: {
        // An import cut short leaves a machine's folder that VirtualBox does not know; importing
        // over it fails inside VBoxManage.
        const std::wstring Text = L"The folder " + Found.MachineFolder->InTheWay +
                                  L" is left from an earlier installation of Corvel's virtual machines that did not "
                                  L"finish. Remove or move it, then run the installer again.";
        // Work that only returns false sends the text through RunStage like the failure of a real
        // stage. Step 0 and the empty status give it no step of its own.
        return RunStage(TInstallationStage{0, L"", Text, Text}, [] { return false; });
    }
    case ReadyAppliance:
        // An appliance imported where it lies is checked and held against changes until the import
        // ends; a copy is checked as it is made.
        if (Plan.Appliance.Source != TApplianceSource::InPlace)
            CompanionHashing.reset();
        return RunStage(UNPACK_APPLIANCE, [&] {
            // The store's copy and the working copy are both made by UnpackAppliance, which hashes
            // while it copies. For a file used in place there is only the hashing begun in
            // LookAtCompanion to wait for.
            switch (Plan.Appliance.Source) {
            case TApplianceSource::Store:
                return KeepInStore();
            case TApplianceSource::InPlace:
                return CheckCompanionInPlace();
            case TApplianceSource::WorkingCopy:
                break;
            }
            return UnpackAppliance(ImportedAppliance(Plan));
        });
    case CheckRoom:
        // The appliance has to be ready by now, because the size of its disks is read out of the
        // file itself.
        if (!HasRoomFor(ImportedAppliance(Plan), Found.MachineFolder->Path,
                        Plan.Appliance.Source == TApplianceSource::InPlace)) {
            const std::wstring Text = L"There is not enough room for Corvel's virtual machines; the log says where.";
            return RunStage(TInstallationStage{0, L"", Text, Text}, [] { return false; });
        }
        return true;
    case LetPersonRead:
        // The import runs with the person's rights, so without this VBoxManage might be refused
        // the file that the installer wrote.
        if (!Host.LetDesktopUserRead(ImportedAppliance(Plan))) {
            Machine.Log().Add(L"Error: the appliance could not be made readable to " + Found.Desktop->UserName + L".");
            return Stages.Fail(IMPORT_APPLIANCE.FailedText);
        }
        return true;
    case ImportMachines:
        return ImportTheMachines(Plan);
    case FindStarter:
        if (!RunStage(CHECK_STARTER, [&] {
                const std::wstring File = StarterAtItsPlace();
                // The version is asked for only when the program's file is there, so a
                // registration left without its file does not pass for an installed starter.
                Found.Starter = TInstallationFound::TStarter{
                    .File = File, .Version = File.empty() ? std::nullopt : Host.RegisteredStarterVersion()};
                return true;
            }))
            return false;
        // Upgrade has to come with a known version, because its log line reads Starter.Version
        // without a test.
        switch (const auto& Starter = *Found.Starter; PlanStarter(Starter.File, Starter.Version, PRODUCT_VERSION)) {
        case TStarterPlan::Keep:
            Machine.Log().Add(L"Info: Corvel-Starter is already installed: " + Starter.File +
                              (Starter.Version ? L" (version " + *Starter.Version + L")." : L"."));
            // Of the three answers only Keep sets StarterFound here. After an upgrade or a new
            // installation, FindInstalledStarter sets it from what is then on the drive.
            StarterFound = Starter.File;
            break;
        case TStarterPlan::Upgrade:
            // The package removes the older version as it installs (its major upgrade).
            Machine.Log().Add(L"Info: Corvel-Starter " + *Starter.Version + L" is installed: " + Starter.File +
                              L"; the package's " + PRODUCT_VERSION + L" replaces it.");
            break;
        case TStarterPlan::Install:
            break;
        }
        return true;
    case UnpackStarter:
        return RunStage(UNPACK_STARTER, Unpack(STARTER));
    case InstallStarter:
        return RunStage(INSTALL_STARTER, [this] { return InstallTheStarter(); });
    case FindInstalledStarter:
        // As with VirtualBox, the package's own success is not enough: the program has to be found
        // at its place afterwards.
        return RunStage(FIND_INSTALLED_STARTER, [&] { return !(StarterFound = StarterAtItsPlace()).empty(); });
    case UnpackHyperVScript: {
        const std::wstring NotUnpacked = L"'" + Plan.HyperVScript->File + L"' could not be unpacked.";
        return RunStage(
            TInstallationStage{12, L"Unpacking " + Plan.HyperVScript->Type + L" script.", NotUnpacked, NotUnpacked},
            [&] { return Host.UnpackPayload(Plan.HyperVScript->Resource, UnpackPath + Plan.HyperVScript->File); });
    }
    case RunHyperVScript:
        return RunStage(
            TInstallationStage{13, L"Running " + Plan.HyperVScript->Type + L" script.",
                               L"A critical error occurred while running the " + Plan.HyperVScript->Type + L".",
                               L"The " + Plan.HyperVScript->Type + L" script failed."},
            [&] { return RunTheHyperVScript(*Plan.HyperVScript); });
    case RegisterForRemoval:
        return RegisterTheRemoval();
    }
    // Each case above returns, so only an action without a case gets here, and it stops the run
    // instead of being passed over.
    return false;
}

// Gives the path for the room check, the read right and the import alike, so that all three mean
// the same file. The store's folder and UnpackPath have to end in a path delimiter.
std::wstring TInstallationEngine::ImportedAppliance(const TInstallationPlan& Plan)
{
    switch (Plan.Appliance.Source) {
    case TApplianceSource::InPlace:
        return Host.CompanionFilePath();
    case TApplianceSource::Store:
        return StoreFolder() + APPLIANCE_FILE;
    case TApplianceSource::WorkingCopy:
        break;
    }
    return UnpackPath + APPLIANCE_FILE;
}

// Unlike RunInstaller, this takes its verdict from VcRedistSuccess and not from the result of
// Machine.Run, because the redistributable has more than one exit code that counts as success.
bool TInstallationEngine::InstallTheRuntime()
{
    if (!WindowsInstallerFree(L"the VC++ Redistributable installer"))
        return false;
    // Starts as a failure, so that a program which never set its code is not read as having ended
    // with 0.
    std::uint32_t ExitCode = 1;
    Machine.Run(VcRedistCommand(UnpackPath), Machine.Log(), ExitCode);
    const auto Meaning = VcRedistSuccess(ExitCode);
    // Once set, this flag and the next stay set: a later program that ends without such a code
    // does not take back what an earlier one asked for.
    RestartAsked = RestartAsked || ExitCode == RESTART_NEEDED_EXIT_CODE;
    AnotherInstallation = AnotherInstallation || ExitCode == ANOTHER_INSTALLATION_EXIT_CODE;
    const std::wstring Ended =
        L"the VC++ Redistributable installer ended with exit code " + CorvelUtils::DecimalText(ExitCode);
    // The code is what a support person needs to tell a refused installation from one that never
    // started.
    const auto Failure = InstallerExitCodeMeaning(ExitCode);
    Machine.Log().Add(Meaning ? L"Info: " + Ended + L": " + *Meaning + L"."
                              : L"Error: " + Ended + (Failure ? L": " + *Failure : L"") + L".");
    return Meaning.has_value();
}

// Never returns false, and leaves one of three listings: one with its default values when nothing
// is to be imported now, one marked Failed when VBoxManage could not be started, and one that says
// whether Corvel's machines are registered. A list that cannot be had therefore does not fail the
// installation by itself.
bool TInstallationEngine::ListTheMachines(const TMachinesPlan& Whose)
{
    if (Whose.Plan == TImportPlan::KeepForEachUser) {
        Machine.Log().Add(L"Info: Corvel's virtual machines are not imported now: " + Whose.Why + L".");
        // Set with its default values and not left empty, because Apply reads Registered as soon
        // as this returns.
        Found.Listing.emplace();
        return true;
    }
    Machine.Log().Add(L"Info: Corvel's virtual machines are " + Whose.Why + L".");
    TStringList Output;
    std::uint32_t ExitCode = 1;
    try {
        // A failed listing is searched as it is.
        Machine.RunAsUser(ListVmsCommand(VBoxManagePath()), Output, ExitCode);
    } catch (const std::exception& E) {
        // What was gathered before the exception goes into the log ahead of the line that explains
        // it.
        for (std::size_t I = 0; I < Output.Count(); ++I)
            Machine.Log().Add(Output.Get(I));
        Machine.Log().Add(L"Info: VBoxManage could not be started as " + Found.Desktop->UserName + L" (" +
                          Utf8ToWide(E.what()) + L"): Corvel's virtual machines are not imported now.");
        Found.Listing = TInstallationFound::TListing{.Failed = true};
        return true;
    }
    std::wstring MachineList;
    for (std::size_t I = 0; I < Output.Count(); ++I) {
        Machine.Log().Add(Output.Get(I));
        MachineList += (I ? L"\r\n" : L"") + Output.Get(I);
    }
    Found.Listing = TInstallationFound::TListing{.Registered = ListsCorvelMachine(MachineList)};
    return true;
}

// Stores the folder and anything in the way of the import. An empty Path means that the folder
// could not be found out or looked at, and HasRoomFor then skips its check.
void TInstallationEngine::FindTheMachineFolder()
{
    const std::wstring& Person = Found.Desktop->UserName;
    std::wstring Folder = MachineFolder(), InTheWay;
    // The folder is the person's to name (a share, a folder of theirs): it is read as them.
    if (CorvelUtils::IsNetworkPath(Folder))
        Machine.Log().Add(L"Info: the machine folder " + Folder + L" is on another computer: it is read as " + Person +
                          L", with their credentials, and never with the installer's own.");
    if (!Folder.empty() && !Machine.AsDesktopUser([&] { InTheWay = LeftoverMachineFolder(Folder); })) {
        Machine.Log().Add(L"Info: the machine folder " + Folder + L" is read only as " + Person +
                          L", and the installer could not act as them: it is not checked for what an earlier "
                          L"import left, nor for room.");
        // Emptied so that CheckRoom does not go on to measure a folder that could not be read as
        // the person.
        Folder.clear();
    }
    Found.MachineFolder = TInstallationFound::TMachineFolder{.Path = Folder, .InTheWay = InTheWay};
}

// The result is kept in a variable, not returned at once, because the companion file has to be
// released after a failed import as well as after a good one.
bool TInstallationEngine::ImportTheMachines(const TInstallationPlan& Plan)
{
    if (Plan.Appliance.SetUpByStarter)
        Machine.Log().Add(SET_UP_BY_STARTER_LINE);
    const std::wstring Appliance = ImportedAppliance(Plan);
    const bool Imported = RunStage(IMPORT_APPLIANCE, [&] {
        // The import takes minutes: its percentages move the bar as VBoxManage writes them.
        std::uint32_t ExitCode = 1;
        // Lives outside the lambda because each call brings only the next piece of VBoxManage's
        // output, and the reading has to carry on from the one before.
        CorvelUtils::TImportProgress Progress;
        return Machine.RunAsUser(ImportCommand(VBoxManagePath(), Appliance), Machine.Log(), ExitCode,
                                 [&](std::string_view Bytes) {
                                     if (Progress.Feed(Bytes))
                                         Machine.ShowStepProgress(IMPORT_APPLIANCE.Step, Progress.Percent());
                                 });
    });
    // The appliance beside the installer may change again once VirtualBox has read it.
    CompanionHashing.reset();
    if (Imported) {
        // Set only after an import that succeeded.
        MachinesOwner = Found.Desktop->UserName;
        Machine.Log().Add(L"Info: Corvel's virtual machines are set up for " + MachinesOwner + L".");
    }
    return Imported;
}

// Finds the version of the VirtualBox on the PC, reads from the appliance's record the version
// carried and the least one needed, and leaves the verdict to DecideOnVirtualBox. True means that
// the carried VirtualBox is to be installed over the one found.
bool TInstallationEngine::IsTooOld(const std::wstring& VBoxManagePath, TImportPlan Whose)
{
    // Asked as the person at the desktop, as every VBoxManage command is; nothing of VirtualBox's
    // runs with the installer's own rights, so a deployment tool's run (nobody there) reads the
    // version its file carries instead.
    std::wstring Said;
    // Starts at 0, unlike in the other methods: the branch that reads the file's version starts no
    // program, and its answer has to pass the test for exit code 0 further down.
    std::uint32_t ExitCode = 0;
    if (Whose == TImportPlan::KeepForEachUser) {
        Said = Host.ProgramFileVersion(VBoxManagePath);
        Machine.Log().Add(L"Info: the version VBoxManage.exe carries: " + (Said.empty() ? L"none" : Said) + L".");
    } else {
        TStringList Output;
        try {
            Machine.RunAsUser(VersionCommand(VBoxManagePath), Output, ExitCode);
        } catch (const std::exception& E) {
            // The exception becomes a line of output, so the loop below logs it like the rest, and
            // the failing code keeps any version from being used.
            Output.Add(L"Exception: " + Utf8ToWide(E.what()));
            ExitCode = 1;
        }
        // The runner frames the output between its own lines; the version is the line that is one.
        for (std::size_t I = 0; I < Output.Count(); ++I) {
            Machine.Log().Add(Output.Get(I));
            // The first line that parses as a version is kept; later ones do not replace it.
            if (Said.empty() && ParseVirtualBoxVersion(Output.Get(I)))
                Said = Output.Get(I);
        }
    }
    std::optional<TVirtualBoxVersion> Carried, Least;
    try {
        const TApplianceRecord Record = ReadApplianceRecord(Host.PayloadText(OVAINFO.Resource));
        Carried = ParseVirtualBoxVersion(Record.VirtualBoxVersion);
        Least = ParseVirtualBoxVersion(Record.VirtualBoxLeast);
    } catch (const std::exception&) {
        // No record: the version carried is unknown, and the VirtualBox found is kept.
    }
    // After a failed command an empty text is passed on, even if a line of its output looked like
    // a version.
    const TVirtualBoxDecision Decision = DecideOnVirtualBox(ExitCode == 0 ? Said : L"", Carried, Least);
    Machine.Log().Add(Decision.LogLine);
    return Decision.Action == TVirtualBoxAction::InstallOver;
}

// Joins the names for a message, so that machines A and B give "A, B"; an empty text means that
// none was listed. An exception is not caught here: it leaves through Apply and ends the
// installation in Run.
std::wstring TInstallationEngine::RunningMachines(const std::wstring& VBoxManagePath)
{
    TStringList Output;
    std::uint32_t ExitCode = 1;
    Machine.RunAsUser(RunningVmsCommand(VBoxManagePath), Output, ExitCode);
    std::wstring Names;
    for (const auto& Name : CorvelUtils::ListedMachines(CorvelUtils::JoinedLines(Output)))
        Names += (Names.empty() ? L"" : L", ") + Name;
    return Names;
}

// Returns the first reason against importing the file where it lies, or an empty text. VirtualBox
// is handed a path and opens it by itself, so the path has to lead to the very file that was
// checked for as long as the import takes.
std::wstring CompanionNotInPlaceBecause(const TCompanionLook& Look, const std::wstring& Path)
{
    if (!Look.DiskFile)
        return L"it is not a file on a disk.";
    if (!Look.LocalVolume)
        return L"it is on another computer, which could hand VirtualBox other bytes than those checked.";
    if (Look.LinkOnTheWay)
        return L"it, or a folder on its way, is a link, which could be pointed elsewhere once it is checked.";
    // Letter case is ignored: C:\Setup\A.ova and c:\setup\a.OVA count as the same path.
    if (CorvelUtils::LowerCase(Look.FinalPath) != CorvelUtils::LowerCase(Path))
        return L"its path leads to " + Look.FinalPath + L", which VirtualBox would not be given.";
    return L"";
}

// Decides whether the companion file is imported where it lies, and if so starts its hashing. It
// returns nothing: an early return leaves CompanionInPlace as it was, so the file is copied later,
// and a problem found after that choice is kept in CompanionProblem.
void TInstallationEngine::StartCheckingCompanion(const TDesktopFacts& Desktop)
{
    TApplianceRecord Record;
    try {
        Record = ReadApplianceRecord(Host.PayloadText(OVAINFO.Resource));
    } catch (const std::exception&) {
        return; // step 7 says what is wrong with the record
    }
    // Only for someone at the desktop, and not for the store, which keeps a copy.
    if (!Record.Companion || !Record.Problem.empty() || Choices.KeepAppliance ||
        WhoseMachines(Desktop).Plan == TImportPlan::KeepForEachUser)
        return;
    const std::wstring Companion = Host.CompanionFilePath();
    TCompanionLook Look;
    // Looked at with the person's rights, since the import will read the file with those and not
    // with the installer's.
    Machine.AsDesktopUser([&] { Look = Host.LookAtCompanion(Companion); });
    // No stream covers both a file that the person cannot read and a look that did not take place.
    // Neither is an error, because a copy can still be made.
    if (!Look.Stream) {
        Machine.Log().Add(L"Info: " + Desktop.UserName +
                          L" cannot read the appliance beside the installer where it lies; it is copied into the "
                          L"working folder.");
        return;
    }
    if (const std::wstring Why = CompanionNotInPlaceBecause(Look, Companion); !Why.empty()) {
        Machine.Log().Add(L"Info: the appliance beside the installer is copied into the working folder: " + Why);
        return;
    }
    Machine.Log().Add(L"Info: the appliance beside the installer is imported where it lies, " + Companion +
                      L"; it is not copied.");
    // Set before the file is checked, so that a file found damaged fails the run as it is and is
    // not copied instead.
    Found.CompanionInPlace = true;
    try {
        auto Source = std::move(Look.Stream);
        // The empty digest leaves only the size to be compared. That takes no time, and it spares
        // hashing gigabytes of a file that was cut short.
        CompanionProblem = CorvelUtils::ApplianceDamage(BESIDE_THE_INSTALLER, L"the build", Record.Size, Record.Sha256,
                                                        static_cast<std::uint64_t>(Source->Size()), "");
        if (!CompanionProblem.empty())
            return;
        ApplianceSize = static_cast<std::uint64_t>(Record.Size);
        CompanionSha256 = Record.Sha256;
        // The hashing takes over the open stream and with it the hold on the file, which lasts
        // until CompanionHashing is reset.
        CompanionHashing = Host.StartHashing(std::move(Source));
    } catch (const std::exception& E) {
        // Kept and not reported yet: the log line and the failure belong to step 7, in
        // CheckCompanionInPlace.
        CompanionProblem = L"the appliance could not be read: " + Utf8ToWide(E.what());
    }
}

// Ends what StartCheckingCompanion began: it reports a problem found then, or waits for the rest
// of the hashing and compares the digest with the build's record.
bool TInstallationEngine::CheckCompanionInPlace()
{
    if (!CompanionProblem.empty() || !CompanionHashing) {
        Machine.Log().Add(L"Error: " + (CompanionProblem.empty() ? std::wstring(L"the appliance could not be read.")
                                                                 : CompanionProblem));
        return false;
    }
    // This local hides the member Found for the rest of the method, so the run's findings cannot
    // be reached by that name here.
    std::string Found;
    try {
        Found =
            CompanionHashing->Wait([this](int Percent) { Machine.ShowStepProgress(UNPACK_APPLIANCE.Step, Percent); });
    } catch (const std::exception& E) {
        // Lets go of the companion file, since a failed check means that it will not be imported.
        CompanionHashing.reset();
        Machine.Log().Add(L"Error: the appliance could not be read: " + Utf8ToWide(E.what()));
        return false;
    }
    ApplianceSha256 = Found;
    // Its size was checked as it was opened.
    if (const std::wstring Damage =
            CorvelUtils::ApplianceDamage(BESIDE_THE_INSTALLER, L"the build", 0, CompanionSha256, 0, Found);
        !Damage.empty()) {
        CompanionHashing.reset();
        Machine.Log().Add(L"Error: " + Damage);
        return false;
    }
    Machine.Log().Add(L"Info: the appliance's SHA-256 matches the build's record.");
    // CompanionHashing is deliberately left alone on success: it holds the file unchanged until
    // ImportTheMachines has ended.
    return true;
}

// Asks before a setup program is started, because Windows Installer carries out only one
// installation at a time. A refusal sets the same flag as a program that ends with
// ANOTHER_INSTALLATION_EXIT_CODE.
bool TInstallationEngine::WindowsInstallerFree(const std::wstring& Program)
{
    // The namespace has to be written out: the bare name would find this method and not the
    // function.
    if (CorvelInstaller::WindowsInstallerFree(Machine, Program + L" was not started", L"the installer"))
        return true;
    AnotherInstallation = true;
    return false;
}

// Runs one setup program and returns true when it has installed, which includes the exit code that
// asks for a restart. Other failures are logged with their code, and the stage's own text follows
// from the false returned.
bool TInstallationEngine::RunInstaller(const std::wstring& Program, const std::wstring& CommandLine)
{
    if (!WindowsInstallerFree(Program))
        return false;
    std::uint32_t ExitCode = 1;
    if (Machine.Run(CommandLine, Machine.Log(), ExitCode))
        return true;
    // Machine.Run does not count the restart code as success, so it is sorted out here from the
    // real failures.
    if (ExitCode != RESTART_NEEDED_EXIT_CODE) {
        // The step's status line says that it failed; this says how, for whoever reads the log.
        Machine.Log().Add(InstallerFailureLine(Program, ExitCode));
        AnotherInstallation = AnotherInstallation || ExitCode == ANOTHER_INSTALLATION_EXIT_CODE;
        return false;
    }
    // Deployment tools read the run's exit code to schedule the restart: it is carried there.
    Machine.Log().Add(L"Info: the program ended with exit code 3010: installed; Windows asks for a restart.");
    RestartAsked = true;
    return true;
}

// Returns an empty text, after logging why, when the person's VirtualBox settings could not be
// read. The caller then looks for no leftovers, and the room check is skipped.
std::wstring TInstallationEngine::MachineFolder()
{
    const std::wstring Folder = UsersMachineFolder(Machine);
    if (Folder.empty()) {
        Machine.Log().Add(
            L"Info: the machine folder is named in " + Machine.DesktopFacts().UserName +
            L"'s VirtualBox settings (VirtualBox.xml), and the installer could not read them as that user: "
            L"it is not checked for what an earlier import left, nor for room.");
        return L"";
    }
    return Folder;
}

// Has to be called as the person, as FindTheMachineFolder does, because the folder may be one that
// only they can reach. Either a machine's folder or a .vbox file beside it counts, and the first
// of the two machines found is returned.
std::wstring TInstallationEngine::LeftoverMachineFolder(const std::wstring& Folder)
{
    if (Folder.empty())
        return L"";
    for (const wchar_t* Name : {GATEWAY_MACHINE, WORKSTATION_MACHINE}) {
        const std::wstring Place = CorvelUtils::IncludeTrailingPathDelimiter(Folder) + Name;
        if (Machine.FolderExists(Place) || Machine.FileExists(Place + L".vbox"))
            return Place;
    }
    return L"";
}

// Returns false only when RoomProblem reports one. An unknown folder or an appliance whose disk
// sizes cannot be read lets the import go ahead, with a log line in the second case.
bool TInstallationEngine::HasRoomFor(const std::wstring& Appliance, const std::wstring& Folder, bool AsUser)
{
    if (Folder.empty())
        return true;
    // Stays unset when the file cannot be opened or its descriptor cannot be read; the exception
    // is swallowed in ReadDisks and the unset value is handled below.
    std::optional<std::uint64_t> Disks;
    const auto ReadDisks = [&] {
        try {
            const auto Source = Host.OpenWrittenFile(Appliance);
            Disks = CorvelUtils::DisksNeedBytes(CorvelUtils::OvfDescriptor(*Source));
        } catch (const std::exception&) {
        }
    };
    // The user's own file is read with the user's rights, never the installer's.
    if (AsUser)
        Machine.AsDesktopUser(ReadDisks);
    else
        ReadDisks();
    if (!Disks) {
        Machine.Log().Add(
            L"Info: the appliance does not say how large its disks are; the room for them is not checked.");
        return true;
    }
    const std::uint64_t Needed = *Disks + CorvelUtils::MACHINE_ROOM_MARGIN;
    std::optional<std::uint64_t> Free;
    // The free space is asked for as the person too, since the machine folder may be a share that
    // needs their credentials.
    Machine.AsDesktopUser([&] { Free = Host.FreeBytesAt(Folder); });
    if (const auto Problem = CorvelUtils::RoomProblem(Needed, Free, Folder)) {
        Machine.Log().Add(L"Error: " + *Problem);
        return false;
    }
    Machine.Log().Add(
        L"Info: Corvel's virtual machines need " + CorvelUtils::SizeText(Needed) + L" in " + Folder +
        (Free ? L"; its drive has " + CorvelUtils::SizeText(*Free) + L" free." : L"; its free space is unknown."));
    return true;
}

// Prepares the folder, copies and checks the appliance, and writes the record last. A failure on
// the way returns before the record is written, so none is written for a copy that did not pass
// its check.
bool TInstallationEngine::KeepInStore()
{
    const std::wstring Store = StoreFolder();
    if (!Host.PrepareStore(Store)) {
        Machine.Log().Add(L"Error: the appliance store " + Store + L" could not be made ready.");
        return false;
    }
    if (!UnpackAppliance(Store + APPLIANCE_FILE))
        return false;
    // UnpackAppliance has set the size and the digest by now, and they describe the copy just
    // made.
    if (!Host.WriteStoreRecord(CorvelFacts::TStoreRecord{ApplianceSize, ApplianceSha256, PRODUCT_VERSION})) {
        Machine.Log().Add(L"Error: the appliance store's record could not be written.");
        return false;
    }
    ApplianceKept = true;
    Machine.Log().Add(L"Info: the appliance is kept in " + Store + APPLIANCE_FILE + L" (" +
                      CorvelUtils::DecimalText(static_cast<long long>(ApplianceSize)) + L" bytes, SHA-256 " +
                      Utf8ToWide(ApplianceSha256) + L").");
    return true;
}

// The appliance lies behind the program image, where the build put it, or in the companion file
// beside the installer; it is copied out in one pass that also computes its SHA-256, and a copy
// that does not match the build's record is removed so that nothing damaged is ever imported.
bool TInstallationEngine::UnpackAppliance(const std::wstring& Target)
{
    try {
        const TApplianceRecord Record = ReadApplianceRecord(Host.PayloadText(OVAINFO.Resource));
        if (!Record.Problem.empty()) {
            Machine.Log().Add(L"Error: " + Record.Problem);
            return false;
        }
        std::unique_ptr<CorvelUtils::TStream> Source;
        TAppliancePosition Position;
        if (Record.Companion) {
            // The size is compared before the copy begins, so that a file cut short is refused at
            // once and not after gigabytes have been written.
            Source = Host.OpenCompanionFile();
            if (const std::wstring Damage =
                    CorvelUtils::ApplianceDamage(BESIDE_THE_INSTALLER, L"the build", Record.Size, Record.Sha256,
                                                 static_cast<std::uint64_t>(Source->Size()), "");
                !Damage.empty()) {
                Machine.Log().Add(L"Error: " + Damage);
                return false;
            }
            // The companion file holds nothing but the appliance, so the copy starts at 0 and
            // takes the recorded size.
            Position = TAppliancePosition{0, Record.Size, L""};
        } else {
            Source = Host.OpenInstallerFile();
            // The layout tells where the program image ends. One that cannot be read becomes a
            // position with a problem, so that the single test below covers both kinds of failure.
            const TImageRead Image = ReadImageLayout(*Source);
            Position = Image.Problem.empty() ? AppliancePosition(Record, Image.Layout)
                                             : TAppliancePosition{0, 0, Image.Problem};
        }
        if (!Position.Problem.empty()) {
            Machine.Log().Add(L"Error: " + Position.Problem);
            return false;
        }
        const auto Digest = Host.NewSha256();
        // Gigabytes take a while to copy: the bar moves within step 7 as they go.
        const auto Total = static_cast<std::uint64_t>(Position.Size);
        std::uint64_t Copied = 0;
        // No percentage is -1, so the first one is shown even when it is 0.
        int Shown = -1;
        // SaveStream draws the appliance through this window, and each piece passes the lambda on
        // its way. The digest is therefore of the very bytes that were copied, with no second
        // reading.
        CorvelUtils::TWindowStream Appliance(
            *Source, Position.Offset, Position.Size, [&](const void* Data, std::size_t Count) {
                Digest->Update(Data, Count);
                Copied += Count;
                // Rounded down: 1,500,000 of 4,000,000 bytes give 150,000,000 / 4,000,000 = 37. An
                // empty appliance counts as 100, which avoids dividing by zero.
                const int Percent = Total ? static_cast<int>(Copied * 100 / Total) : 100;
                // The bar is touched only when the whole percentage changes, not for each piece
                // that is copied.
                if (Percent != Shown)
                    Machine.ShowStepProgress(UNPACK_APPLIANCE.Step, Shown = Percent);
            });
        if (!Host.SaveStream(Appliance, Target))
            return false;
        const std::string Found = Digest->HexDigest();
        ApplianceSize = static_cast<std::uint64_t>(Position.Size);
        ApplianceSha256 = Found;
        if (const std::wstring Damage = CorvelUtils::ApplianceDamage(
                Record.Companion ? BESIDE_THE_INSTALLER : L"the appliance in the installer file", L"the build",
                Record.Size, Record.Sha256, ApplianceSize, Found);
            !Damage.empty()) {
            Machine.Log().Add(L"Error: " + Damage);
            if (!Host.DeleteWrittenFile(Target))
                Machine.Log().Add(L"Error: the damaged copy could not be removed: " + Target);
            return false;
        }
        Machine.Log().Add(L"Info: the appliance's SHA-256 matches the build's record.");
        return true;
    } catch (const std::exception& E) {
        Machine.Log().Add(L"Error: the appliance could not be read: " + Utf8ToWide(E.what()));
        return false;
    }
}

// With someone at the wizard the package shows its own dialogs. An unattended run uses another
// command, which also has Windows Installer write a log into the working folder.
bool TInstallationEngine::InstallTheStarter()
{
    if (!Choices.Unattended)
        return RunInstaller(STARTER_PACKAGE_PROGRAM, StarterPackageCommand(UnpackPath));
    Machine.Log().Add(L"Info: the starter's package installs without its dialogs; its own log follows its output.");
    const std::wstring PackageLog = UnpackPath + STARTER.FileName + L".log";
    const bool Installed =
        RunInstaller(STARTER_PACKAGE_PROGRAM, UnattendedStarterPackageCommand(UnpackPath, PackageLog));
    // Taken over whether or not the package installed, since its log is needed most after a
    // failure.
    Machine.KeepLogText(PackageLog);
    return Installed;
}

bool TInstallationEngine::RunTheHyperVScript(const THyperVScript& Script)
{
    // The script's output goes to the log as it comes; its last line says whether it changed
    // anything.
    class TWatchedOutput final : public CorvelUtils::TStrings {
    public:
        TWatchedOutput(CorvelUtils::TStrings& Log) : Log(Log) {}
        void Add(const std::wstring& S) override
        {
            Log.Add(S);
            // The whole line has to match, and lines that follow do not clear the flag.
            Changed = Changed || S == HYPERV_SCRIPT_CHANGED_LINE;
        }
        // Count and Get answer for the entire log, not just for the lines that this script wrote.
        std::size_t Count() const override { return Log.Count(); }
        std::wstring Get(std::size_t Index) const override { return Log.Get(Index); }
        CorvelUtils::TStrings& Log;
        bool Changed = false;
    } Output(Machine.Log());
    std::uint32_t ExitCode = 1;
    const bool Ran = Machine.Run(HyperVScriptCommand(UnpackPath, Script.File), Output, ExitCode);
    // Noted before the result is looked at, because a script that failed may already have changed
    // something.
    HyperVChanged = Output.Changed;
    if (Ran && !Output.Changed)
        Machine.Log().Add(L"Info: the " + Script.Type +
                          L" script changed nothing on this Windows; it needs no restart for it.");
    return Ran;
}

// Works in an order that matters: Corvel's folder, then the pending deletes, then the removal
// program, and the entry in the installed apps last, so that Windows is not given an entry whose
// program could not be written.
bool TInstallationEngine::RegisterTheRemoval()
{
    const std::wstring Text = L"Corvel could not be added to Windows' installed apps.";
    return RunStage(TInstallationStage{0, L"", Text, Text}, [this] {
        const std::wstring Corvel = CorvelFolder(Machine);
        const std::wstring Program = Corvel + UNINSTALLER.FileName;
        if (!Host.MakeCorvelFolder(Corvel)) {
            Machine.Log().Add(L"Error: the folder " + Corvel + L" could not be made.");
            return false;
        }
        // A removal made before Windows last restarted may have left its own file and this
        // folder to be deleted at the restart: the restart must not take this installation's.
        const auto Cancelled = Host.CancelPendingDeletes(Corvel);
        // No value means that the list could not be read or changed, which fails the stage. A
        // value of 0 means that nothing was pending and passes without a log line.
        if (!Cancelled) {
            Machine.Log().Add(L"Error: what Windows deletes when it restarts could not be read or changed; " + Program +
                              L" might not survive the next restart.");
            return false;
        }
        if (*Cancelled > 0)
            Machine.Log().Add(L"Info: an earlier removal had left " +
                              CorvelUtils::DecimalText(static_cast<long long>(*Cancelled)) +
                              L" of Corvel's files to be deleted when Windows restarts; that is cancelled.");
        if (!Host.UnpackPayload(UNINSTALLER.Resource, Program))
            return false;
        // What Corvel keeps on the PC: the removal program and the stored appliance, if any.
        const std::uint64_t Kept = Host.FileBytes(Program) + Host.FileBytes(StoreFolder() + APPLIANCE_FILE);
        if (!Host.WriteUninstallEntry(UninstallEntryValues(Corvel, PRODUCT_VERSION, Kept, InstallDateToday()))) {
            Machine.Log().Add(L"Error: Corvel's entry in the installed apps could not be written.");
            return false;
        }
        Machine.Log().Add(L"Info: Corvel is listed in Windows' installed apps; " + Program + L" removes it.");
        return true;
    });
}

// Actions that do not go through RunStage, such as AskRunningMachines, have their exceptions
// caught here, so the caller gets a plain false with the failure already shown.
bool TInstallationEngine::Run()
{
    try {
        return InstallationBuildIn();
    } catch (const std::exception& E) {
        return Stages.Fail(L"The installation stopped unexpectedly: " + Utf8ToWide(E.what()));
    } catch (...) {
        return Stages.Fail(L"The installation stopped unexpectedly.");
    }
}

} // namespace CorvelInstaller
