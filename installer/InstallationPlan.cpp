#include "InstallationPlan.h"

#include "ApplianceStore.h"
#include "IniFile.h"
#include "MachineHost.h"
#include "PathText.h"
#include "ProductFacts.h"
#include "TextConv.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>

namespace CorvelInstaller {

using namespace CorvelFacts;

namespace {

// Only the scripts go through cmd.exe. /d: the user's AutoRun command for cmd.exe
// (HKCU\Software\Microsoft\Command Processor) must never run with the installer's rights; /v:off:
// no !NAME! expansion, even where the registry turns it on. The working folder's path holds
// none of cmd's special characters, so %NAME% cannot change it either.
const std::wstring CMD = L"cmd.exe /d /v:off /c ";

} // namespace

std::wstring VcRedistCommand(const std::wstring& UnpackPath)
{
    // The quotes keep a path with spaces together as one argument. With /norestart a wanted
    // restart comes back as exit code 3010, which VcRedistSuccess accepts.
    return L"\"" + UnpackPath + VCREDIST.FileName + L"\" /install /quiet /norestart";
}

std::wstring VirtualBoxInstallerCommand(const std::wstring& UnpackPath)
{
    return L"\"" + UnpackPath + VBOX.FileName + L"\" --silent --ignore-reboot";
}

std::wstring StarterPackageCommand(const std::wstring& UnpackPath)
{
    // Hidden from the installed apps: Corvel's own entry removes the starter with the rest, and a
    // second entry would remove it alone and leave Corvel half there.
    return L"msiexec /i \"" + UnpackPath + STARTER.FileName + L"\" ARPSYSTEMCOMPONENT=1";
}

std::wstring UnattendedStarterPackageCommand(const std::wstring& UnpackPath, const std::wstring& PackageLog)
{
    // Built on the plain command, so the ARPSYSTEMCOMPONENT setting holds here too.
    return StarterPackageCommand(UnpackPath) + L" /qn /l*v \"" + PackageLog + L"\"";
}

std::wstring HyperVScriptCommand(const std::wstring& UnpackPath, const std::wstring& ScriptFile)
{
    // The doubled quotes are for cmd: after /c it strips the first and the last quote of the line.
    // ""C:\My Work\a.cmd"" /q becomes "C:\My Work\a.cmd" /q, so a path with spaces still runs and
    // /q reaches the script.
    return CMD + L"\"\"" + UnpackPath + ScriptFile + L"\"\" /q";
}

std::optional<std::wstring> VcRedistSuccess(std::uint32_t ExitCode)
{
    switch (ExitCode) {
    case 0:
        return L"installed";
    case 1638:
        return L"the same or a newer version is already installed";
    case RESTART_NEEDED_EXIT_CODE:
        return InstallerExitCodeMeaning(ExitCode);
    default:
        return std::nullopt;
    }
}

std::wstring CompletedText(const std::wstring& MachinesSetUpFor, bool KeptForEachUser)
{
    const std::wstring Done = L"Installation of Corvel has been completed.";
    if (MachinesSetUpFor.empty())
        return KeptForEachUser ? Done + L" Each user of this PC sets up Corvel's virtual machines from Corvel "
                                        L"Starter the first time they start it."
                               : Done;
    return Done + L" Corvel's virtual machines are set up for " + MachinesSetUpFor +
           (KeptForEachUser ? L"; other users of this PC set theirs up from Corvel Starter the first time they "
                              L"start it."
                            : L"; other users of this PC need the installer run while they are signed in.");
}

std::optional<std::wstring> InstallerExitCodeMeaning(std::uint32_t ExitCode)
{
    // A meaning is no verdict: 1641 and 3010 describe installations that succeeded, so callers
    // must not take a text returned here for a failure.
    switch (ExitCode) {
    case 1602:
        return L"the installation was cancelled";
    case 1603:
        return L"a fatal error occurred during the installation; its own log says which";
    case 1618:
        return L"another installation is in progress; finish it, then run the installer again";
    case 1619:
        return L"the installation package could not be opened";
    case 1620:
        return L"the installation package is not a valid Windows Installer package";
    case 1625:
        return L"the system's policy forbids this installation";
    case 1633:
        return L"the package is not for this processor";
    case 1638:
        return L"another version of this product is already installed";
    case 1641:
        return L"installed; the installer has started a restart";
    case RESTART_NEEDED_EXIT_CODE:
        return L"installed; Windows asks for a restart";
    default:
        return std::nullopt;
    }
}

std::wstring InstallerFailureLine(const std::wstring& Program, std::uint32_t ExitCode)
{
    const auto Meaning = InstallerExitCodeMeaning(ExitCode);
    // An unknown code drops the colon part: 1618 gives "ended with exit code 1618: another
    // installation is in progress; ...", 5 just "ended with exit code 5."
    return L"Info: " + Program + L" ended with exit code " + CorvelUtils::DecimalText(ExitCode) +
           (Meaning ? L": " + *Meaning : L"") + L".";
}

std::optional<THyperVScript> HyperVScriptFor(bool DoNothing, bool Disable)
{
    // Tested first, so DoNothing wins should both flags be set.
    if (DoNothing)
        return std::nullopt;
    if (Disable)
        return THyperVScript{DISABLEHYPERV.Resource, DISABLEHYPERV.FileName, L"Hyper-V disable"};
    return THyperVScript{UNDODISABLEHYPERV.Resource, UNDODISABLEHYPERV.FileName, L"Hyper-V undo-disable"};
}

std::vector<std::wstring> StarterCandidates(const std::wstring& ProgramFiles,
                                            const std::optional<std::wstring>& Registered)
{
    std::vector<std::wstring> Candidates;
    if (!ProgramFiles.empty())
        Candidates.push_back(CorvelUtils::IncludeTrailingPathDelimiter(ProgramFiles) + STARTER_IN_PROGRAM_FILES);
    // Registered already names the file itself, so it is added as it stands, with no file name
    // joined to it.
    if (Registered && !Registered->empty())
        Candidates.push_back(*Registered);
    return Candidates;
}

namespace {

// "2.0.10" as {2, 0, 10}; nothing for anything else.
std::optional<std::vector<unsigned long>> VersionNumbers(const std::wstring& Text)
{
    std::vector<unsigned long> Numbers;
    for (const auto& Part : CorvelUtils::SplitText(Text, L'.')) {
        // At most nine digits keeps a part below 1,000,000,000, which fits the 32-bit unsigned
        // long of Windows. An empty part, as in "2..1", makes the whole version unreadable.
        if (Part.empty() || Part.size() > 9 || Part.find_first_not_of(L"0123456789") != std::wstring::npos)
            return std::nullopt;
        unsigned long Number = 0;
        for (const wchar_t Digit : Part)
            Number = Number * 10 + static_cast<unsigned long>(Digit - L'0');
        Numbers.push_back(Number);
    }
    if (Numbers.empty())
        return std::nullopt;
    return Numbers;
}

} // namespace

TStarterPlan PlanStarter(const std::wstring& Installed, const std::optional<std::wstring>& Version,
                         const std::wstring& Packaged)
{
    if (Installed.empty())
        return TStarterPlan::Install;
    // A starter the package did not register (put there by hand) is kept as it is.
    return Version && PackageUpgradesStarter(*Version, Packaged) ? TStarterPlan::Upgrade : TStarterPlan::Keep;
}

bool PackageUpgradesStarter(const std::wstring& Installed, const std::wstring& Packaged)
{
    auto Old = VersionNumbers(Installed);
    auto New = VersionNumbers(Packaged);
    if (!Old || !New)
        return false;
    // The shorter version is padded with zeros, because a vector that is a prefix of another
    // compares as smaller. Without this, "2.1.0" would count as newer than "2.1"; padded, both are
    // {2, 1, 0} and no upgrade follows.
    const std::size_t Length = std::max(Old->size(), New->size());
    Old->resize(Length, 0);
    New->resize(Length, 0);
    return *New > *Old;
}

TAppliancePlan PlanAppliance(const TApplianceFacts& Facts)
{
    TAppliancePlan Plan;
    const bool ForEachUser = Facts.Whose == TImportPlan::KeepForEachUser || Facts.ListingFailed;
    Plan.KeepInStore = ForEachUser || Facts.KeepAppliance;
    Plan.SetUpByStarter = Plan.KeepInStore;
    Plan.Import = !ForEachUser && !Facts.MachinesRegistered;
    if (!Plan.Import)
        return Plan;
    // Kept for the PC's other users too: the person imports the stored copy, which every account
    // may read. Otherwise gigabytes beside the installer are not copied when they can be read
    // where they lie.
    Plan.Source = Plan.KeepInStore         ? TApplianceSource::Store
                  : Facts.CompanionInPlace ? TApplianceSource::InPlace
                                           : TApplianceSource::WorkingCopy;
    Plan.LetPersonRead = Facts.Whose == TImportPlan::AsOtherDesktopUser && Plan.Source == TApplianceSource::WorkingCopy;
    return Plan;
}

bool ChangesThePc(TInstallationAction Action)
{
    using enum TInstallationAction;
    switch (Action) {
    case LookAtCompanion:
    case FindVirtualBox:
    case AskRunningMachines:
    case FindInstalledVirtualBox:
    case ListMachines:
    case FindLeftovers:
    case FindStarter:
    case FindInstalledStarter:
    // The removal's entry is written again by every run; alone it installs nothing.
    case RegisterForRemoval:
        return false;
    default:
        return true;
    }
}

TInstallationPlan PlanInstallation(const TInstallationChoices& Choices, const TInstallationFound& Found)
{
    using enum TInstallationAction;
    TInstallationPlan Plan;
    auto& Stages = Plan.Stages;
    const auto Then = [&Stages](std::initializer_list<TInstallationAction> Next) { Stages.insert(Stages.end(), Next); };
    // Each return below ends the plan at the stage that finds what decides the rest.
    if (Choices.Type != TInstallationType::None) {
        Then({LookAtCompanion});
        if (!Found.Desktop)
            return Plan;
        // The machines belong to the person at the desktop, never to the installer's own account.
        Plan.Whose = WhoseMachines(*Found.Desktop);
        Then({FindVirtualBox});
        if (!Found.VBoxManage)
            return Plan;
        const bool Present = !Found.VBoxManage->empty();
        if (Present && Found.VirtualBoxTooOld && Plan.Whose.Plan != TImportPlan::KeepForEachUser) {
            // Its installer upgrades VirtualBox in place, but not under a machine that runs. They
            // are asked as the person at the desktop: with nobody there, nobody can be asked.
            Then({AskRunningMachines});
            if (!Found.RunningMachines)
                return Plan;
        }
        Plan.VirtualBox = PlanVirtualBox(Present, Found.VirtualBoxTooOld, Found.RunningMachines.value_or(L""));
        switch (Plan.VirtualBox) {
        case TVirtualBoxPlan::Keep:
            break;
        case TVirtualBoxPlan::RefuseUpdate:
            Then({RefuseVirtualBoxUpdate});
            return Plan;
        case TVirtualBoxPlan::Install:
            Then({UnpackRuntime, InstallRuntime});
            [[fallthrough]];
        case TVirtualBoxPlan::Update:
            Then({UnpackVirtualBox, InstallVirtualBox, FindInstalledVirtualBox});
            break;
        }
        Then({ListMachines});
        if (!Found.Listing)
            return Plan;
        Plan.Appliance = PlanAppliance(TApplianceFacts{.Whose = Plan.Whose.Plan,
                                                       .ListingFailed = Found.Listing->Failed,
                                                       .MachinesRegistered = Found.Listing->Registered,
                                                       .KeepAppliance = Choices.KeepAppliance,
                                                       .CompanionInPlace = Found.CompanionInPlace});
        if (!Plan.Appliance.Import) {
            if (Plan.Appliance.KeepInStore)
                Then({StoreForEachUser});
        } else {
            Then({FindLeftovers});
            if (!Found.MachineFolder)
                return Plan;
            // Nothing of the person's is deleted: they are told what to do.
            if (!Found.MachineFolder->InTheWay.empty()) {
                Then({RefuseLeftovers});
                return Plan;
            }
            Then({ReadyAppliance, CheckRoom});
            if (Plan.Appliance.LetPersonRead)
                Then({LetPersonRead});
            Then({ImportMachines});
        }
    }
    if (Choices.Type == TInstallationType::Full) {
        Then({FindStarter});
        if (!Found.Starter)
            return Plan;
        Plan.Starter = PlanStarter(Found.Starter->File, Found.Starter->Version, PRODUCT_VERSION);
        if (Plan.Starter != TStarterPlan::Keep)
            Then({UnpackStarter, InstallStarter, FindInstalledStarter});
    }
    Plan.HyperVScript =
        HyperVScriptFor(Choices.HyperV == THyperVChoice::DoNothing, Choices.HyperV == THyperVChoice::Disable);
    if (Plan.HyperVScript)
        Then({UnpackHyperVScript, RunHyperVScript});
    if (Choices.Type != TInstallationType::None)
        Then({RegisterForRemoval});
    return Plan;
}

} // namespace CorvelInstaller
