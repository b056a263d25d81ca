// The removal's decisions against the fake machine: the installed-apps entry, the plan the box
// and the machine decide, the questions before a running machine is turned off, what is said at
// the end and after a failure.
#include "FakeMachine.h"

using namespace CorvelInstaller;
using namespace CorvelFacts;
using CorvelUtils::TStringList;

// The whole vector is compared, so the order of the values is fixed along with their names, kinds
// and contents. Each value carries either a text or a number, and the flag after the name says
// which; the unused one stays empty or zero.
TEST(Removal, TheEntryNamesTheRemovalProgramAndWhatCorvelKeeps)
{
    // The size goes in as bytes and comes out in KB: 5 << 30 bytes is 5 GB, and divided by 1024
    // that is 5 << 20, the number expected for EstimatedSize.
    const auto Values = UninstallEntryValues(CORVEL, L"2.1.0", 5ull << 30, L"20261214");
    const std::vector<TEntryValue> Expected = {
        {L"DisplayName", false, L"Corvel", 0},
        {L"DisplayVersion", false, L"2.1.0", 0},
        {L"Publisher", false, L"Corvel", 0},
        {L"DisplayIcon", false, CORVEL + L"CorvelUninstall.exe,0", 0},
        {L"InstallLocation", false, CORVEL, 0},
        {L"UninstallString", false, L"\"" + CORVEL + L"CorvelUninstall.exe\" /uninstall", 0},
        {L"QuietUninstallString", false, L"\"" + CORVEL + L"CorvelUninstall.exe\" /uninstall /quiet", 0},
        {L"EstimatedSize", true, L"", 5u << 20},
        {L"NoModify", true, L"", 1},
        {L"NoRepair", true, L"", 1},
        {L"InstallDate", false, L"20261214", 0},
        {L"HelpLink", false, L"https://forum.corvel.example.com/", 0},
        {L"URLInfoAbout", false, L"https://forum.corvel.example.com/", 0},
    };
    EXPECT_EQ(Values, Expected);
    // Index 7 is EstimatedSize, counted from zero, so a value inserted before it means changing
    // this line too. One byte has to round up to 1; plain division by 1024 would give 0.
    EXPECT_EQ(UninstallEntryValues(CORVEL, L"2.1.0", 1, L"20261214")[7].Number, 1u) << "a part of a KB counts as one";
    const std::wstring Today = InstallDateToday();
    ASSERT_EQ(Today.size(), 8u);
    EXPECT_TRUE(std::all_of(Today.begin(), Today.end(), [](wchar_t C) { return C >= L'0' && C <= L'9'; }));
    // Eight digits with the year first sort as text in the same order as the dates they stand for,
    // so a plain string comparison is enough.
    EXPECT_GE(Today, L"20260101");
}

// An installation before the restart that finishes an earlier removal: the deletes that removal
// left for Corvel's folder are cancelled, others are not; a list that cannot be changed fails the
// step rather than leave a removal program that the restart takes away.

// The plan is decided from the choices and what the removal found, before anything changes.
TEST(Removal, ThePlanComesFromTheBoxAndTheFactsAlone)
{
    const TDesktopFacts Person{.ShellFound = true, .SameAccount = true, .UserName = L"PC\\me"};
    const TDesktopFacts System{.RunsAsSystem = true, .InSessionZero = true};
    const std::wstring VBoxManage = L"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe";
    using A = TMachinesAction;
    struct TCase {
        const char* What;
        bool Ticked;
        TDesktopFacts Desktop;
        std::wstring Found; // VBoxManage
        A Machines;
    };
    // The two SYSTEM rows differ in whether VBoxManage was found and still give the same action:
    // whose machines they are is decided before whether VirtualBox is there. With a person at the
    // desktop, the empty path does change the action.
    const TCase Cases[] = {
        {"box not ticked", false, Person, VBoxManage, A::NotAsked},
        {"ticked, the person at the desktop", true, Person, VBoxManage, A::Delete},
        {"ticked, no VirtualBox", true, Person, L"", A::NoVirtualBox},
        {"ticked, as SYSTEM", true, System, VBoxManage, A::LeftToUsers},
        {"ticked, as SYSTEM without VirtualBox", true, System, L"", A::LeftToUsers},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        // Both values of the product code run through every row, with and without a starter
        // installed, to show that the code passes unchanged into the plan and has no say in what
        // happens to the machines.
        for (const auto& Code : {std::optional<std::wstring>{}, std::optional<std::wstring>{L"{1234}"}}) {
            const TRemovalFacts Facts{Code, C.Desktop, C.Found, L"C:\\Program Files\\Corvel\\",
                                      L"C:\\Program Files\\Corvel\\Appliance\\"};
            const TRemovalPlan Plan = PlanRemoval({.DeleteMachines = C.Ticked}, Facts);
            EXPECT_EQ(Plan.StarterProductCode, Code);
            EXPECT_EQ(Plan.Machines, C.Machines);
            // The tool's path and the owner are checked for the Delete action alone, since that is
            // the one that runs VBoxManage on someone's behalf; for the others this test sets no
            // rule on these two fields.
            if (C.Machines == A::Delete) {
                EXPECT_EQ(Plan.VBoxManage, C.Found);
                EXPECT_EQ(Plan.MachinesOwner, L"PC\\me");
            }
            EXPECT_EQ(Plan.MachinesWhy.empty(), C.Machines == A::NotAsked) << "the log says whose, or why no one's";
            EXPECT_EQ(Plan.StoreFolder, L"C:\\Program Files\\Corvel\\Appliance\\");
            // The path is the install folder joined with the file name, and the folder in the
            // facts already ends in a backslash.
            EXPECT_EQ(Plan.RemovalProgram, L"C:\\Program Files\\Corvel\\CorvelUninstall.exe");
        }
    }
}

// Runs the whole removal on the fake machine and compares the kinds of programs it started, in
// order, then checks the end state that all the rows share whatever was ticked or installed.
TEST(Removal, ThePlanFollowsTheBoxTheStarterAndTheMachines)
{
    struct TCase {
        const char* Name;
        bool DeleteMachines, StarterInstalled, Running;
        std::vector<TProgram> Ran;
    };
    using P = TProgram;
    // The package goes first, then the two listings, then the machines one after the other. A
    // running machine is powered off directly before its own deletion, not all of them up front,
    // which is why PowerOff and DeleteMachine alternate in the third row.
    const TCase Cases[] = {
        {"box not ticked", false, true, false, {P::RemovePackage}},
        {"box ticked, machines off",
         true,
         true,
         false,
         {P::RemovePackage, P::ListVms, P::RunningVms, P::DeleteMachine, P::DeleteMachine}},
        {"box ticked, machines running",
         true,
         true,
         true,
         {P::RemovePackage, P::ListVms, P::RunningVms, P::PowerOff, P::DeleteMachine, P::PowerOff, P::DeleteMachine}},
        {"starter already gone", false, false, false, {}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeMachineHost M = InstalledMachine();
        // Without a product code there is no package to remove, and with the box unticked no
        // machine to list, so this row expects no command at all while the files and the entry
        // still go.
        if (!C.StarterInstalled)
            M.StarterProductCode.reset();
        // The list of running machines gets the same output as the list of all machines, so both
        // of Corvel's machines count as running.
        if (C.Running)
            M.Replies[P::RunningVms].Output = M.Replies[P::ListVms].Output;
        // Unattended with no TurnOffRunning callback: running machines are turned off without a
        // question, which the third row needs to get through.
        TRemovalEngine Removal(M, {.DeleteMachines = C.DeleteMachines, .Unattended = true}, UNPACK);
        ASSERT_TRUE(Removal.Run());
        std::vector<P> Ran;
        for (const auto& Command : M.Commands)
            Ran.push_back(ProgramKind(Command));
        EXPECT_EQ(Ran, C.Ran);
        // The guard also keeps front() away from an empty vector, as the last row runs no command.
        if (C.StarterInstalled) {
            EXPECT_EQ(M.Commands.front(), StarterRemovalCommand(STARTER_CODE, UNPACK + L"CorvelStarter-removal.log"));
        }
        if (C.DeleteMachines) {
            // The workstation first, as the starter stops it first; each as the desktop user.
            EXPECT_EQ(M.AsUser.back(), DeleteMachineCommand(DEFAULT_VBOXMANAGE_PATH, L"Corvel-Gateway-Xfce"));
            // All commands but the package's removal run as the desktop user: 5 commands give 4
            // here, and 7 give 6. The package is removed with the removal's own rights.
            EXPECT_EQ(M.AsUser.size(), M.Commands.size() - 1);
        }
        EXPECT_FALSE(M.StoreRecord.has_value());
        EXPECT_EQ(M.Files.count(CORVEL + L"Appliance\\corvel.ova"), 0u);
        EXPECT_TRUE(M.Entry.empty());
        EXPECT_TRUE(
            M.Logged(L"Info: " + CORVEL + L"CorvelUninstall.exe is in use; Windows removes it when it restarts."));
        EXPECT_TRUE(M.Logged(WHAT_STAYS_LINE));
        // The count of steps does not shrink when a step has nothing to do: the last status reads
        // 5 / 5 even with the starter already gone and the machines left alone.
        EXPECT_EQ(M.LastStatus(), L"Step 5 / 5 : Corvel has been removed.");
        EXPECT_TRUE(M.Programs.count(DEFAULT_VBOXMANAGE_PATH)) << "VirtualBox stays";
    }
}

// The window's last line: what stays, a restart only when one is pending, and the log.
TEST(Removal, TheLastLineSaysWhetherARestartFinishesItAndWhereTheLogIs)
{
    TFakeMachineHost InUse = InstalledMachine();
    TRemovalEngine Removal(InUse, {}, UNPACK);
    ASSERT_TRUE(Removal.Run());
    EXPECT_TRUE(Removal.RestartPending()) << "the removal program is in use";

    TFakeMachineHost Free = InstalledMachine();
    // With no program marked as running, the removal program's own file can be deleted at once,
    // and the reason for a restart in the first part falls away.
    Free.RunningProgram.clear();
    TRemovalEngine Clean(Free, {}, UNPACK);
    ASSERT_TRUE(Clean.Run());
    EXPECT_FALSE(Clean.RestartPending());

    TFakeMachineHost PackageAsks = InstalledMachine();
    PackageAsks.RunningProgram.clear();
    // 3010 is Windows Installer's code for success with a restart still needed, so Run must return
    // true and only the pending restart may differ. The running program is cleared above so that
    // this code is the sole cause.
    PackageAsks.Replies[TProgram::RemovePackage].ExitCode = 3010;
    TRemovalEngine Asked(PackageAsks, {}, UNPACK);
    ASSERT_TRUE(Asked.Run());
    EXPECT_TRUE(Asked.RestartPending()) << "the package's removal asked for a restart";

    // The arguments are whether a restart is pending, the deleted machines, the kept ones and the
    // log's path. An empty list adds no sentence, and the log always stands on a line of its own.
    EXPECT_EQ(RemovedText(false, {}, {}, L"C:\\Windows\\Temp\\Corvel.log"),
              L"Corvel has been removed. VirtualBox and the Microsoft Visual C++ runtime stay installed.\r\n"
              L"Log file: C:\\Windows\\Temp\\Corvel.log");
    EXPECT_EQ(RemovedText(true, {L"Corvel-Workstation-Xfce", L"Corvel-Gateway-Xfce"}, {}, L"C:\\l.log"),
              L"Corvel has been removed. VirtualBox and the Microsoft Visual C++ runtime stay installed. Deleted with "
              L"their disks: Corvel-Workstation-Xfce and Corvel-Gateway-Xfce. Windows finishes the removal when it "
              L"restarts.\r\nLog file: C:\\l.log");
    EXPECT_EQ(RemovedText(false, {L"Corvel-Gateway-Xfce"}, {L"Corvel-Workstation-Xfce"}, L"C:\\l.log"),
              L"Corvel has been removed. VirtualBox and the Microsoft Visual C++ runtime stay installed. Deleted with "
              L"their disks: Corvel-Gateway-Xfce. Kept, as they were running: Corvel-Workstation-Xfce.\r\nLog file: "
              L"C:\\l.log");
}

// Right after a power-off VirtualBox holds a machine for a few seconds: the deletion is asked
// again while its code says it is locked, in whatever language the words are, and given up on
// anything else.
TEST(Removal, ALockedMachineIsAskedAgain)
{
    TFakeMachineHost M = InstalledMachine();
    const TReply Locked{1,
                        L"VBoxManage: error: Cannot unregister the machine 'Corvel-Workstation-Xfce' while it is "
                        L"locked\r\nVBoxManage: error: Details: code VBOX_E_INVALID_OBJECT_STATE (0x80bb0007)",
                        false};
    // The same failure in German: a search for the word "locked" would miss it, while the code
    // VBOX_E_INVALID_OBJECT_STATE is the same in both replies.
    const TReply Gesperrt{1,
                          L"VBoxManage: Fehler: Die Maschine 'Corvel-Workstation-Xfce' kann nicht abgemeldet werden, "
                          L"solange sie gesperrt ist\r\nVBoxManage: Fehler: Details: code VBOX_E_INVALID_OBJECT_STATE "
                          L"(0x80bb0007)",
                          false};
    // The first two deletion attempts, both for the workstation, are answered as locked; a later
    // one gets through, so the run succeeds. The two waits add up to the 2000 ms expected below.
    M.Script[TProgram::DeleteMachine] = {Locked, Gesperrt};
    TRemovalEngine Removal(M, {.DeleteMachines = true, .Unattended = true}, UNPACK);
    EXPECT_TRUE(Removal.Run());
    EXPECT_EQ(M.PausedMs, 2000u);

    TFakeMachineHost Refused = InstalledMachine();
    // This reply has the same exit code 1 as the locked ones but another text, so the exit code
    // alone cannot decide about a retry. It answers all deletions here, and the pause of 0 shows
    // that none was waited for.
    Refused.Replies[TProgram::DeleteMachine] = {1, L"VBoxManage: error: Could not find a registered machine", false};
    TRemovalEngine Again(Refused, {.DeleteMachines = true, .Unattended = true}, UNPACK);
    EXPECT_FALSE(Again.Run());
    EXPECT_EQ(Refused.PausedMs, 0u);
}

// A running machine is turned off to be deleted only on the person's yes in the window; an
// unattended removal turns it off, as the administrator asked for its deletion, and says so.
TEST(Removal, ARunningMachineIsTurnedOffOnlyWhenThatWasAskedFor)
{
    struct TCase {
        const char* Name;
        // An empty function doubles as the mark of an unattended run; the loop below derives the
        // choices and the expected log line from it.
        std::function<bool(const std::wstring&)> Answer; // none: unattended
        std::vector<std::wstring> Deleted, Kept;
        int PowerOffs;
    };
    const TCase Cases[] = {
        {"the window, Yes",
         [](const std::wstring&) { return true; },
         {L"Corvel-Workstation-Xfce", L"Corvel-Gateway-Xfce"},
         {},
         2},
        {"the window, No for the workstation",
         [](const std::wstring& M) { return M != L"Corvel-Workstation-Xfce"; },
         {L"Corvel-Gateway-Xfce"},
         {L"Corvel-Workstation-Xfce"},
         1},
        {"unattended", nullptr, {L"Corvel-Workstation-Xfce", L"Corvel-Gateway-Xfce"}, {}, 2},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeMachineHost M = InstalledMachine();
        M.Replies[TProgram::RunningVms].Output = M.Replies[TProgram::ListVms].Output;
        std::vector<std::wstring> Asked;
        TRemovalChoices Choices{.DeleteMachines = true, .Unattended = !C.Answer};
        // The callback is set for the window rows alone. It captures Asked and C by reference, and
        // both live until the end of this pass, longer than the engine's run.
        if (C.Answer)
            Choices.TurnOffRunning = [&](const std::wstring& Machine) {
                // The comma operator records the name first and then returns the row's answer, so
                // the questions are noted whatever the answer is.
                return Asked.push_back(Machine), C.Answer(Machine);
            };
        TRemovalEngine Removal(M, Choices, UNPACK);
        // A machine kept because the person said No is not a failure: the run still succeeds and
        // the machine is reported through KeptMachines.
        EXPECT_TRUE(Removal.Run());
        EXPECT_EQ(Removal.DeletedMachines(), C.Deleted);
        EXPECT_EQ(Removal.KeptMachines(), C.Kept);
        int PowerOffs = 0;
        for (const auto& Command : M.Commands)
            PowerOffs += ProgramKind(Command) == TProgram::PowerOff;
        EXPECT_EQ(PowerOffs, C.PowerOffs);
        if (C.Answer) {
            // A No for the workstation does not end the questions; the gateway is still asked
            // about, in the same order as the deletion.
            EXPECT_EQ(Asked, (std::vector<std::wstring>{L"Corvel-Workstation-Xfce", L"Corvel-Gateway-Xfce"}));
        } else {
            EXPECT_TRUE(
                M.Logged(L"Info: Corvel-Workstation-Xfce was running; it is turned off to be deleted, as asked."));
        }
        EXPECT_TRUE(M.Entry.empty()) << "the rest of Corvel goes either way";
    }
}

// Run where no one is signed in (as SYSTEM), /deletemachines cannot delete anyone's machines: the
// rest of Corvel goes, and the run ends as failed, naming the machines left.
TEST(Removal, AsSystemTheRestGoesAndTheMachinesLeftAreNamed)
{
    TFakeMachineHost M = InstalledMachine();
    M.Desktop = TDesktopFacts{};
    TRemovalEngine Removal(M, {.DeleteMachines = true, .Unattended = true}, UNPACK);
    // False here does not mean that nothing was done: the stored appliance's record and the
    // installed-apps entry are gone all the same. The result says that something asked for, the
    // machines' deletion, was not carried out.
    EXPECT_FALSE(Removal.Run());
    EXPECT_FALSE(M.StoreRecord.has_value());
    EXPECT_TRUE(M.Entry.empty());
    EXPECT_EQ(M.LastStatus(), L"Error : Corvel's virtual machines could not be deleted.");
    EXPECT_TRUE(M.Logged(L"Error: left on this PC: Corvel's virtual machines (Corvel-Workstation-Xfce, "
                         L"Corvel-Gateway-Xfce) wherever a user has them. Each user can delete them in VirtualBox, or "
                         L"run the removal with /deletemachines while signed in."));
}

// A removal that fails part-way says what is left and keeps it; the next run finishes the job.
TEST(Removal, APartWayFailureSaysWhatIsLeft)
{
    struct TCase {
        const char* Name;
        std::function<void(TFakeMachineHost&)> Arrange;
        bool DeleteMachines;
        std::wstring Error, Left;
        int ExitCode; // unattended
        // Left empty when a row expects no particular explanation in the log; the check below then
        // passes without looking.
        std::wstring Why = L"";
    };
    // All three parts are named because the starter's package goes first, and a failure there
    // stops the run before the stored appliance and the entry are touched.
    const std::wstring StarterLeft = L"Error: left on this PC: Corvel Starter, the stored appliance, Corvel's entry in "
                                     L"the installed apps. Run the removal again to finish it.";
    const TCase Cases[] = {
        {"the package refuses", [](TFakeMachineHost& M) { M.Replies[TProgram::RemovePackage].ExitCode = 1603; }, false,
         L"Error : Corvel Starter could not be removed.", StarterLeft, 1603},
        // Another installation: deployment tools try 1618 again later by themselves.
        {"Windows Installer stays busy", [](TFakeMachineHost& M) { M.WindowsInstallerBusy = true; }, false,
         L"Error : Corvel Starter could not be removed.", StarterLeft, 1618,
         L"Error: Windows Installer is busy with another installation (Windows Update, often), so the starter's "
         L"package was not removed; run the removal again later."},
        {"the package meets another installation",
         [](TFakeMachineHost& M) { M.Replies[TProgram::RemovePackage].ExitCode = 1618; }, false,
         L"Error : Corvel Starter could not be removed.", StarterLeft, 1618,
         L"Error: the starter's package was not removed: msiexec ended with exit code 1618: another installation is "
         L"in progress; finish it, then run the removal again."},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeMachineHost M = InstalledMachine();
        C.Arrange(M);
        TRemovalEngine Removal(M, {.DeleteMachines = C.DeleteMachines, .Unattended = true}, UNPACK);
        EXPECT_FALSE(Removal.Run());
        EXPECT_TRUE(M.Logged(C.Left));
        EXPECT_TRUE(M.Logged(C.Error));
        EXPECT_TRUE(C.Why.empty() || M.Logged(C.Why)) << CorvelUtils::WideToUtf8(C.Why);
        // The code is worked out from what the engine remembers, not from msiexec's own result.
        // That is how the busy row ends with 1618 although msiexec never ran, and how it is told
        // apart from the general failure 1603.
        EXPECT_EQ(UnattendedExitCode(false, Removal.RestartPending(), Removal.MetAnotherInstallation()), C.ExitCode);
        EXPECT_EQ(M.Ran(TProgram::RemovePackage), !M.WindowsInstallerBusy) << "msiexec waits for Windows Installer";
        // The record and the entry have to survive the failure: with the entry still there, Corvel
        // stays in the installed apps and the removal can be started again from it.
        EXPECT_TRUE(M.StoreRecord.has_value());
        EXPECT_FALSE(M.Entry.empty());
        // Run again once the cause is gone: the job is finished.
        M.Replies[TProgram::RemovePackage].ExitCode = 0;
        M.WindowsInstallerBusy = false;
        M.Desktop = TDesktopFacts{.ShellFound = true, .SameAccount = true, .UserName = L"PC\\me"};
        // A new engine on the same fake machine: nothing is carried over from the failed run
        // except what it left on the machine, as with a real second start.
        TRemovalEngine Again(M, {C.DeleteMachines, true}, UNPACK);
        EXPECT_TRUE(Again.Run());
        EXPECT_TRUE(M.Entry.empty());
    }
}
