/*
 * Gathers facts about the PC, turns them and the choices into a plan without touching anything,
 * then carries the plan out stage by stage: starter package, machines, stored appliance, then the
 * entry with the removal program. The first stage that fails ends the run and logs what remains,
 * so a second run can pick up from there. All changes and queries go through the host, while the
 * plan itself is a pure function of its inputs. The stages share the restart and busy-installer
 * flags and the lists of deleted and kept machines, which are meant to be read after the run.
 */
#include "Removal.h"

#include "CommandLineOptions.h"
#include "MachineList.h"
#include "VBoxManageCommands.h"

#include "ProductFacts.h"
#include "TextConv.h"

#include <algorithm>
#include <utility>

namespace CorvelInstaller {

std::wstring StarterRemovalCommand(const std::wstring& ProductCode, const std::wstring& PackageLog)
{
    // The log path is quoted because it may contain spaces. With /norestart msiexec does not
    // restart the PC itself; the need for a restart comes back as an exit code, which
    // RemoveStarter turns into PendingRestart.
    return L"msiexec /x " + ProductCode + L" /qn /norestart /l*v \"" + PackageLog + L"\"";
}

using namespace CorvelFacts;
using CorvelUtils::TStringList;

std::wstring RemovalStatusLine(int Step, const std::wstring& Status) { return StatusLine(Step, Status, REMOVAL_STEPS); }

namespace {

using TStage = TInstallationStage;
// Each stage holds its step number, its status line, the text for a critical error and the text
// for a plain failure. The numbers must match the ones Run hands to SayWhatIsLeft, or the log
// would name the wrong leftovers.
const TStage REMOVE_STARTER{1, L"Removing Corvel Starter...",
                            L"A critical error occurred while removing Corvel Starter.",
                            L"Corvel Starter could not be removed."};
const TStage DELETE_MACHINES{2, L"Deleting Corvel's virtual machines and their disks...",
                             L"A critical error occurred while deleting Corvel's virtual machines.",
                             L"Corvel's virtual machines could not be deleted."};
const TStage REMOVE_STORE{3, L"Removing the stored appliance...",
                          L"A critical error occurred while removing the stored appliance.",
                          L"The stored appliance could not be removed."};
const TStage REMOVE_ENTRY{4, L"Removing Corvel from the installed apps...",
                          L"A critical error occurred while removing Corvel from the installed apps.",
                          L"Corvel could not be removed from the installed apps."};

// Windows Installer's "this product is not installed": gone already, which is what was asked.
constexpr std::uint32_t UNKNOWN_PRODUCT_EXIT_CODE = 1605;
// Attempts and pause together bound the wait for a locked machine: 15 attempts have 14 pauses of
// 1000 ms between them, so about 14 seconds plus the time the commands take.
constexpr int UNLOCK_ATTEMPTS = 15;
constexpr unsigned UNLOCK_PAUSE_MS = 1000;

} // namespace

// The host is held by reference and must outlive the engine; the choices and the path are the
// engine's own copies.
TRemovalEngine::TRemovalEngine(TMachineHost& Host, const TRemovalChoices& Choices, std::wstring UnpackPath)
    : Host(Host), Stages(Host), Choices(Choices), UnpackPath(std::move(UnpackPath))
{
}

std::wstring RemovedText(bool RestartPending, const std::vector<std::wstring>& Deleted,
                         const std::vector<std::wstring>& Kept, const std::wstring& LogFile)
{
    auto Names = [](const std::vector<std::wstring>& List) {
        std::wstring Text;
        // The first name gets no separator, the last gets " and ", those between get a comma: A,
        // B, C becomes "A, B and C". Testing I == 0 first keeps a single name, which is also the
        // last, from starting with " and ".
        for (std::size_t I = 0; I < List.size(); ++I)
            Text += (I == 0 ? L"" : I + 1 == List.size() ? L" and " : L", ") + List[I];
        return Text;
    };
    std::wstring Text = REMOVED_TEXT + L" VirtualBox and the Microsoft Visual C++ runtime stay installed.";
    if (!Deleted.empty())
        Text += L" Deleted with their disks: " + Names(Deleted) + L".";
    if (!Kept.empty())
        Text += L" Kept, as they were running: " + Names(Kept) + L".";
    if (RestartPending)
        Text += L" Windows finishes the removal when it restarts.";
    return Text + L"\r\nLog file: " + LogFile;
}

std::wstring TurnOffToDeleteQuestion(const std::wstring& Machine)
{
    return Machine + L" is running. Turn it off now and delete it with its disks? Work not saved in it is lost."
                     L"\r\n\r\nNo keeps this machine; the rest of Corvel is removed.";
}

TRemovalPlan PlanRemoval(const TRemovalChoices& Choices, const TRemovalFacts& Facts)
{
    TRemovalPlan Plan;
    Plan.StarterProductCode = Facts.StarterProductCode;
    if (Choices.DeleteMachines) {
        // The machines belong to the person at the desktop: deleted as them, or not at all.
        const TMachinesPlan Whose = WhoseMachines(Facts.Desktop);
        Plan.MachinesWhy = Whose.Why;
        // The owner is settled before VirtualBox is looked at, so with no user to act as the
        // result is LeftToUsers even when VBoxManage is missing. If deletion was not chosen, none
        // of this runs and Machines keeps its default, NotAsked.
        Plan.Machines = Whose.Plan == TImportPlan::KeepForEachUser ? TMachinesAction::LeftToUsers
                        : Facts.VBoxManage.empty()                 ? TMachinesAction::NoVirtualBox
                                                                   : TMachinesAction::Delete;
        Plan.VBoxManage = Facts.VBoxManage;
        Plan.MachinesOwner = Facts.Desktop.UserName;
    }
    Plan.StoreFolder = Facts.StoreFolder;
    Plan.CorvelFolder = Facts.CorvelFolder;
    // The folder already ends with its delimiter, so the file name is appended directly.
    Plan.RemovalProgram = Facts.CorvelFolder + UNINSTALLER.FileName;
    return Plan;
}

TRemovalFacts TRemovalEngine::Gather()
{
    TRemovalFacts Facts;
    Facts.StarterProductCode = Host.RegisteredStarterProductCode();
    // Looked up only when the machines are to go; otherwise both facts stay empty, and PlanRemoval
    // does not read them.
    if (Choices.DeleteMachines) {
        Facts.Desktop = Host.DesktopFacts();
        Facts.VBoxManage = TrustedVBoxManage(Host);
    }
    Facts.CorvelFolder = CorvelFolder(Host);
    Facts.StoreFolder = ApplianceStoreFolder(Host);
    return Facts;
}

bool TRemovalEngine::Run()
{
    try {
        // Gathering happens before the first change and inside the try, so a standard exception
        // here also ends as a reported failure.
        const TRemovalPlan Plan = PlanRemoval(Choices, Gather());
        // On failure the comma expression first logs what is left, then yields false as Run's
        // result. An absent starter counts as success, which lets a repeated run pass this step.
        if (!RunStage(REMOVE_STARTER, [&] {
                if (!Plan.StarterProductCode) {
                    Host.Log().Add(L"Info: Corvel Starter is not installed on this PC.");
                    return true;
                }
                return RemoveStarter(*Plan.StarterProductCode);
            }))
            return SayWhatIsLeft(1), false;
        if (Plan.Machines == TMachinesAction::NotAsked)
            Host.Log().Add(L"Info: Corvel's virtual machines and their disks stay in VirtualBox; they were not to be "
                           L"deleted.");
        else if (!RunStage(DELETE_MACHINES, [&] { return DeleteMachines(Plan); }))
            return SayWhatIsLeft(2), false;
        if (!RunStage(REMOVE_STORE, [&] { return Host.RemoveStore(Plan.StoreFolder); }))
            return SayWhatIsLeft(3), false;
        if (!RunStage(REMOVE_ENTRY, [&] { return RemoveEntry(Plan); }))
            return SayWhatIsLeft(4), false;
        if (Plan.Machines == TMachinesAction::LeftToUsers) {
            // Everything else is gone; the run still fails, so that whoever ran it knows.
            Host.Log().Add(L"Error: left on this PC: Corvel's virtual machines (" + std::wstring(WORKSTATION_MACHINE) +
                           L", " + GATEWAY_MACHINE +
                           L") wherever a user has them. Each user can delete them in VirtualBox, or run the "
                           L"removal with /deletemachines while signed in.");
            // The machines' stage itself returned true for this case so that steps 3 and 4 could
            // still run; its failure text is reported only now.
            return Stages.Fail(DELETE_MACHINES.FailedText);
        }
    } catch (const std::exception& E) {
        Stages.Fail(L"A critical error occurred while removing Corvel: " + CorvelUtils::Utf8ToWide(E.what()));
        return false;
    }
    // Step 5 has no stage of its own: it is the completion line, which is why there are five steps
    // for four stages.
    Host.SetNextStatus(REMOVAL_STEPS, REMOVED_TEXT);
    Host.Log().Add(WHAT_STAYS_LINE);
    return true;
}

bool TRemovalEngine::RemoveStarter(const std::wstring& ProductCode)
{
    // Removed while Windows Installer is busy with another package, it would end with 1618 at once.
    if (!WindowsInstallerFree(Host, L"the starter's package was not removed", L"the removal")) {
        AnotherInstallation = true;
        return false;
    }
    const std::wstring PackageLog = UnpackPath + L"CorvelStarter-removal.log";
    // Starts as a failure, so an exit code that is never filled in is not taken for success.
    std::uint32_t ExitCode = 1;
    Host.Run(StarterRemovalCommand(ProductCode, PackageLog), Host.Log(), ExitCode);
    // Kept before the exit code is judged, so a failed removal has its package log too.
    Host.KeepLogText(PackageLog);
    PendingRestart = PendingRestart || ExitCode == RESTART_NEEDED_EXIT_CODE;
    if (ExitCode == 0 || ExitCode == RESTART_NEEDED_EXIT_CODE || ExitCode == UNKNOWN_PRODUCT_EXIT_CODE)
        return true;
    // Still possible after the check above, since another installation can start between that
    // check and msiexec.
    if (ExitCode == EXIT_INSTALL_IN_PROGRESS) {
        AnotherInstallation = true;
        Host.Log().Add(L"Error: the starter's package was not removed: msiexec ended with exit code 1618: another "
                       L"installation is in progress; finish it, then run the removal again.");
        return false;
    }
    Host.Log().Add(L"Error: the starter's package was not removed: msiexec ended with exit code " +
                   CorvelUtils::DecimalText(ExitCode) + L".");
    return false;
}

bool TRemovalEngine::DeleteMachines(const TRemovalPlan& Plan)
{
    switch (Plan.Machines) {
    case TMachinesAction::NotAsked:
        return true;
    case TMachinesAction::LeftToUsers:
        Host.Log().Add(L"Error: Corvel's virtual machines are deleted only as the user they belong to, and " +
                       Plan.MachinesWhy + L"; the rest of Corvel is removed.");
        return true;
    case TMachinesAction::NoVirtualBox:
        Host.Log().Add(L"Info: VirtualBox is not installed: there are no machines to delete.");
        return true;
    case TMachinesAction::Delete:
        break;
    }
    TStringList Listed, Running;
    std::uint32_t ExitCode = 1;
    // VirtualBox registers machines per user, so the list has to be read as their owner. Without
    // it the stage fails before anything is deleted.
    if (!Host.RunAsUser(CorvelUtils::ListVmsCommand(Plan.VBoxManage), Listed, ExitCode))
        return false;
    Host.RunAsUser(CorvelUtils::RunningVmsCommand(Plan.VBoxManage), Running, ExitCode);
    const std::wstring Machines = CorvelUtils::JoinedLines(Listed), Runs = CorvelUtils::JoinedLines(Running);
    bool Any = false;
    for (const wchar_t* Name : {WORKSTATION_MACHINE, GATEWAY_MACHINE}) {
        // A machine that is not registered is skipped, so a run repeated after a partial deletion
        // goes on with the one that remains.
        if (!CorvelUtils::ListsMachine(Machines, Name))
            continue;
        Any = true;
        if (!DeleteMachine(Plan.VBoxManage, Name, CorvelUtils::ListsMachine(Runs, Name)))
            return false;
    }
    if (!Any)
        Host.Log().Add(L"Info: Corvel's virtual machines are not registered for " + Plan.MachinesOwner + L".");
    return true;
}

bool TRemovalEngine::RemoveEntry(const TRemovalPlan& Plan)
{
    // The entry goes first: if that fails, the program it starts is still in place for another
    // try.
    if (!Host.RemoveUninstallEntry())
        return false;
    switch (Host.RemoveFile(Plan.RemovalProgram)) {
    case TRemoved::Failed:
        Host.Log().Add(L"Error: " + Plan.RemovalProgram + L" could not be removed.");
        return false;
    case TRemoved::AtRestart:
        Host.Log().Add(L"Info: " + Plan.RemovalProgram + L" is in use; Windows removes it when it restarts.");
        PendingRestart = true;
        return true;
    case TRemoved::Now:
        // Drops the trailing delimiter to name the folder itself, so CorvelFolder must not be
        // empty here. This is tried only when the file is already gone; one waiting for a restart
        // still occupies the folder.
        Host.RemoveEmptyFolder(Plan.CorvelFolder.substr(0, Plan.CorvelFolder.size() - 1));
        return true;
    }
    return true;
}

bool TRemovalEngine::DeleteMachine(const std::wstring& VBoxManagePath, const std::wstring& Name, bool Running)
{
    std::uint32_t ExitCode = 1;
    if (Running) {
        if (Choices.TurnOffRunning && !Choices.TurnOffRunning(Name)) {
            Host.Log().Add(L"Info: " + Name + L" is running and stays, as asked: it is not deleted.");
            Kept.push_back(Name);
            // A kept machine is no failure: the stage goes on to the next one and the removal
            // continues.
            return true;
        }
        Host.Log().Add(L"Info: " + Name + L" was running; it is turned off to be deleted, as asked.");
        TStringList Off;
        Host.RunAsUser(CorvelUtils::PowerOffCommand(VBoxManagePath, Name), Off, ExitCode);
        for (std::size_t I = 0; I < Off.Count(); ++I)
            Host.Log().Add(Off.Get(I));
    }
    for (int Attempt = 1; Attempt <= UNLOCK_ATTEMPTS; ++Attempt) {
        TStringList Output;
        const bool Gone = Host.RunAsUser(CorvelUtils::DeleteMachineCommand(VBoxManagePath, Name), Output, ExitCode);
        for (std::size_t I = 0; I < Output.Count(); ++I)
            Host.Log().Add(Output.Get(I));
        if (Gone) {
            Host.Log().Add(L"Info: " + Name + L" and its disks are deleted.");
            Deleted.push_back(Name);
            return true;
        }
        // Right after a power-off VirtualBox holds the machine for a few seconds. It says so in the
        // person's language; its code is the same in every one.
        if (CorvelUtils::JoinedLines(Output).find(L"VBOX_E_INVALID_OBJECT_STATE") == std::wstring::npos ||
            Attempt == UNLOCK_ATTEMPTS)
            break;
        Host.Pause(UNLOCK_PAUSE_MS);
    }
    Host.Log().Add(L"Error: VirtualBox did not delete " + Name + L".");
    return false;
}

void TRemovalEngine::SayWhatIsLeft(int FailedStep)
{
    std::wstring Left;
    auto Add = [&](const std::wstring& Item) { Left += (Left.empty() ? L"" : L", ") + Item; };
    // Stages run in order, so a failure at step n leaves the items of step n and later. A failure
    // at 3 lists the stored appliance and the entry; the entry is last and therefore always
    // listed.
    if (FailedStep <= 1)
        Add(L"Corvel Starter");
    if (FailedStep <= 2 && Choices.DeleteMachines)
        Add(L"Corvel's virtual machines");
    if (FailedStep <= 3)
        Add(L"the stored appliance");
    Add(L"Corvel's entry in the installed apps");
    Host.Log().Add(L"Error: left on this PC: " + Left + L". Run the removal again to finish it.");
}

} // namespace CorvelInstaller
