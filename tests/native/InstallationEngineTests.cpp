// The installation run's decisions against a fake machine: which stages run for which choices
// and which state of the machine, what each failure reports, and what follows it.
#include "FakeMachine.h"

using namespace CorvelInstaller;
using namespace CorvelFacts;
using CorvelUtils::TStringList;

// Pins one whole run as an exact record: status lines, commands, files written, the uninstall
// entry and the rights each command had. The comparisons are on whole containers, so an added,
// dropped or reordered item fails here even where the narrower tests below would not notice it.
TEST(InstallationRun, TypicalFullInstallationWithDisableOnAMachineWithoutVirtualBox)
{
    TFakeMachine M;
    // The user already has a machine, but not one of Corvel's, so the import must still go ahead.
    // The same text is looked for in the log further down, line ending included, which shows that
    // the listing is passed on unaltered.
    M.Replies[TProgram::ListVms].Output = L"\"Someone-Else\" {0d1e}\r\n";
    ASSERT_TRUE(RunInstallation(M, TInstallationType::Full, THyperVChoice::Disable));

    // These numbers are the vocabulary of the other tests: Steps() is compared with them
    // throughout. 1 to 5 concern VirtualBox and its runtime, 6 to 8 the machines, 9 to 11 the
    // starter, 12 and 13 the Hyper-V script, 14 the end. An error line shows up there as -1.
    const std::vector<std::pair<int, std::wstring>> Expected = {
        {1, L"Checking if VirtualBox is already installed..."},
        {2, L"Unpacking VC++ Redistributable installer..."},
        {3, L"Installing VC++ Redistributable..."},
        {4, L"Unpacking VirtualBox installer..."},
        {5, L"Installing VirtualBox..."},
        {6, L"Detecting already existing Corvel VMs."},
        {7, L"Unpacking Corvel ova..."},
        {8, L"Installing Corvel-Gateway and Corvel-Workstation."},
        {9, L"Checking if Corvel-Starter is already installed..."},
        {10, L"Unpacking Corvel-Starter installer..."},
        {11, L"Installing Corvel-Starter..."},
        {12, L"Unpacking Hyper-V disable script."},
        {13, L"Running Hyper-V disable script."},
        {14, L"Installation completed!"},
    };
    EXPECT_EQ(M.Statuses, Expected);
    // No version query comes before the listing, because VirtualBox was put there by this very
    // run. Where it is found already installed, VersionCommand comes first, as
    // WhatIsAlreadyInstalledIsNotInstalledAgain expects.
    EXPECT_EQ(M.Commands, (std::vector<std::wstring>{
                              VcRedistCommand(UNPACK),
                              VirtualBoxInstallerCommand(UNPACK),
                              ListVmsCommand(DEFAULT_VBOXMANAGE_PATH),
                              ImportCommand(DEFAULT_VBOXMANAGE_PATH, UNPACK + L"corvel.ova"),
                              StarterPackageCommand(UNPACK),
                              HyperVScriptCommand(UNPACK, L"DisableHyperV.bat"),
                          }));
    // Each payload lands under its own name; the appliance is exactly the appended bytes.
    EXPECT_EQ(M.Files[UNPACK + L"vcredist.exe"], "payload VCREDIST");
    EXPECT_EQ(M.Files[UNPACK + L"vbox.exe"], "payload VBOX");
    EXPECT_EQ(M.Files[UNPACK + L"CorvelStarter.msi"], "payload STARTER");
    EXPECT_EQ(M.Files[UNPACK + L"DisableHyperV.bat"], "payload DISABLEHYPERV");
    EXPECT_EQ(M.Files[UNPACK + L"corvel.ova"], APPLIANCE);
    // The removal program stays below Program Files, named by the installed apps' entry.
    EXPECT_EQ(M.Files[L"C:\\Program Files\\Corvel\\CorvelUninstall.exe"], "payload UNINSTALLER");
    // Four unpacked payloads, the appliance and the removal program make six. The count catches
    // what the lookups above cannot: a file nobody asked for, such as the undo script or a second
    // copy of the appliance.
    EXPECT_EQ(M.Files.size(), 6u);
    EXPECT_EQ(M.Entry, UninstallEntryValues(L"C:\\Program Files\\Corvel\\", PRODUCT_VERSION, 19, InstallDateToday()));
    // VirtualBox belongs to the signed-in user: its commands run with that user's rights; the
    // installers and the script need the installer's.
    EXPECT_EQ(M.AsUser, (std::vector<std::wstring>{ListVmsCommand(DEFAULT_VBOXMANAGE_PATH),
                                                   ImportCommand(DEFAULT_VBOXMANAGE_PATH, UNPACK + L"corvel.ova")}));
    // The machine folder from VirtualBox's own settings, read as the user: VBoxManage's labels are
    // in the user's language.
    EXPECT_EQ(M.SettingsReads,
              (std::vector<std::pair<std::wstring, bool>>{{L"C:\\Users\\u\\.VirtualBox\\VirtualBox.xml", true}}));
    EXPECT_TRUE(M.Logged(L"Info: the VC++ Redistributable installer ended with exit code 0: installed."));
    EXPECT_TRUE(M.Logged(L"\"Someone-Else\" {0d1e}\r\n")) << "the machine list goes into the status log";
    // After a completed run Cancel stays off. The failing runs below expect the opposite, so that
    // the user can leave the installer.
    EXPECT_FALSE(M.CancelEnabled);
}

// The completion page and the log name the account the machines were set up for; a run that
// imported nothing names none.
TEST(InstallationRun, TheAccountTheMachinesAreSetUpForIsNamed)
{
    // A machine without VirtualBox and without registered machines: the import happens, so an
    // account has to be named. The name is read back from the engine instead of being written out
    // here, and the log line must carry that same name.
    TFakeMachine M;
    TInstallationEngine Engine(M, {TInstallationType::Full, THyperVChoice::DoNothing, false}, UNPACK);
    ASSERT_TRUE(Engine.Run());
    ASSERT_FALSE(Engine.MachinesSetUpFor().empty());
    EXPECT_TRUE(M.Logged(L"Info: Corvel's virtual machines are set up for " + Engine.MachinesSetUpFor() + L"."));
    // Two inputs give four texts: whether an account is named, and whether the appliance was kept
    // for other users. The second argument defaults to not kept. An empty name drops the sentence
    // about the account instead of leaving a gap in it.
    EXPECT_EQ(CompletedText(L"PC\\student"),
              L"Installation of Corvel has been completed. Corvel's virtual machines are set up for PC\\student; other "
              L"users of this PC need the installer run while they are signed in.");
    EXPECT_EQ(CompletedText(L""), L"Installation of Corvel has been completed.");
    // With the appliance kept (/keepappliance, or nobody at the desktop), each user sets the
    // machines up from the starter: no one needs the installer again.
    EXPECT_EQ(CompletedText(L"PC\\student", true),
              L"Installation of Corvel has been completed. Corvel's virtual machines are set up for PC\\student; other "
              L"users of this PC set theirs up from Corvel Starter the first time they start it.");
    EXPECT_EQ(CompletedText(L"", true), L"Installation of Corvel has been completed. Each user of this PC sets up "
                                        L"Corvel's virtual machines from Corvel Starter the first time they start it.");
    EXPECT_FALSE(Engine.KeptForEachUser()) << "imported for the person, nothing kept";
    {
        // Keeping the appliance and importing it are not alternatives. With somebody at the
        // desktop and the keep option set, the run does both, so the kept flag and the account
        // name are both expected here.
        TFakeMachine Kept;
        TInstallationEngine KeepingEngine(Kept, {.Type = TInstallationType::Full, .KeepAppliance = true}, UNPACK);
        ASSERT_TRUE(KeepingEngine.Run());
        EXPECT_TRUE(KeepingEngine.KeptForEachUser());
        EXPECT_FALSE(KeepingEngine.MachinesSetUpFor().empty());
    }

    // Both of Corvel's machines are listed already, so the run completes without an import. The
    // account must then stay empty: naming one would claim a set-up that this run did not do.
    TFakeMachine Registered;
    Registered.Programs.insert(DEFAULT_VBOXMANAGE_PATH);
    Registered.Replies[TProgram::ListVms].Output =
        L"\"Corvel-Gateway-Xfce\" {1}\r\n\"Corvel-Workstation-Xfce\" {2}\r\n";
    TInstallationEngine Again(Registered, {TInstallationType::Minimal, THyperVChoice::DoNothing, false}, UNPACK);
    ASSERT_TRUE(Again.Run());
    EXPECT_TRUE(Again.MachinesSetUpFor().empty());
}

TEST(InstallationRun, ChoicesDecideTheSteps)
{
    using T = TInstallationType;
    using H = THyperVChoice;
    struct TCase {
        T Type;
        H HyperV;
        std::vector<int> Steps;
        bool Reboot;
    };
    // The type alone decides steps 1 to 11 and the Hyper-V choice alone decides 12 and 13, while
    // 14 ends each row. Reboot is expected in exactly the four rows that run a script; installing
    // VirtualBox or the starter does not ask for one by itself.
    const TCase Cases[] = {
        {T::Full, H::DoNothing, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14}, false},
        {T::Full, H::ReEnable, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, true},
        {T::Minimal, H::DoNothing, {1, 2, 3, 4, 5, 6, 7, 8, 14}, false},
        {T::Minimal, H::Disable, {1, 2, 3, 4, 5, 6, 7, 8, 12, 13, 14}, true},
        {T::None, H::DoNothing, {14}, false},
        {T::None, H::Disable, {12, 13, 14}, true},
        {T::None, H::ReEnable, {12, 13, 14}, true},
    };
    for (const auto& C : Cases) {
        // Packs both enum values into one number for the failure message: the type counts in tens,
        // the Hyper-V choice in ones. The two stay distinguishable as long as the Hyper-V values
        // are below ten.
        SCOPED_TRACE(static_cast<int>(C.Type) * 10 + static_cast<int>(C.HyperV));
        TFakeMachine M;
        TInstallationEngine Engine(M, {C.Type, C.HyperV, false}, UNPACK);
        EXPECT_TRUE(Engine.Run());
        EXPECT_EQ(M.Steps(), C.Steps);
        EXPECT_EQ(Engine.RecommendsReboot(), C.Reboot);
        EXPECT_EQ(M.Ran(TProgram::Msiexec), C.Type == T::Full);
        // Steps 12 and 13 have the same numbers for both scripts, so the step list cannot tell
        // which one ran. The command and the unpacked file can. The command is the last one
        // because nothing is started after the script.
        if (C.HyperV == H::ReEnable) {
            EXPECT_EQ(M.Commands.back(), HyperVScriptCommand(UNPACK, L"UndoDisableHyperV.bat"));
            EXPECT_EQ(M.Files[UNPACK + L"UndoDisableHyperV.bat"], "payload UNDODISABLEHYPERV");
        }
    }
}

// Whose machines, what their VirtualBox holds and the keep option decide whether the machines are
// imported now, from where, and whether a checked copy stays for each user's starter.
TEST(InstallationRun, TheAppliancesPlanFollowsWhoseMachinesAndWhatTheirVirtualBoxHolds)
{
    using W = TImportPlan;
    using S = TApplianceSource;
    // Import says whether the machines are set up now, Keep whether a copy goes into the store,
    // and LetRead whether the person must first be given access to the copy. Source means
    // something only when Import is true; in the other rows it is a filler that is not compared.
    struct TCase {
        const char* What;
        TApplianceFacts Facts;
        bool Import, Keep;
        S Source;
        bool LetRead;
    };
    // Facts not named in a row keep their defaults. Read down the rows, the keep option outranks
    // the file beside the installer as the source, and access is granted in a single case: another
    // user's import from the working copy. A registered machine prevents the import but not the
    // keeping.
    const TCase Cases[] = {
        {"for themself, a working copy", {.Whose = W::AsDesktopUser}, true, false, S::WorkingCopy, false},
        {"for themself, beside the installer",
         {.Whose = W::AsDesktopUser, .CompanionInPlace = true},
         true,
         false,
         S::InPlace,
         false},
        {"for a standard user: the copy made readable to them",
         {.Whose = W::AsOtherDesktopUser},
         true,
         false,
         S::WorkingCopy,
         true},
        {"for a standard user, beside the installer",
         {.Whose = W::AsOtherDesktopUser, .CompanionInPlace = true},
         true,
         false,
         S::InPlace,
         false},
        {"kept too: imported from the store",
         {.Whose = W::AsOtherDesktopUser, .KeepAppliance = true, .CompanionInPlace = true},
         true,
         true,
         S::Store,
         false},
        {"nobody at the desktop",
         {.Whose = W::KeepForEachUser, .CompanionInPlace = true},
         false,
         true,
         S::WorkingCopy,
         false},
        {"VBoxManage would not start as them",
         {.Whose = W::AsDesktopUser, .ListingFailed = true},
         false,
         true,
         S::WorkingCopy,
         false},
        {"already registered",
         {.Whose = W::AsDesktopUser, .MachinesRegistered = true},
         false,
         false,
         S::WorkingCopy,
         false},
        {"already registered, kept",
         {.Whose = W::AsDesktopUser, .MachinesRegistered = true, .KeepAppliance = true},
         false,
         true,
         S::WorkingCopy,
         false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        // The planner is a function of the facts alone, so no fake machine is needed. Cases about
        // the choice of source belong here; the runs further down show that the engine then acts
        // on the plan.
        const TAppliancePlan Plan = PlanAppliance(C.Facts);
        EXPECT_EQ(Plan.Import, C.Import);
        EXPECT_EQ(Plan.KeepInStore, C.Keep);
        EXPECT_EQ(Plan.SetUpByStarter, C.Keep) << "the log says each user sets the machines up when a copy is kept";
        // Written as an implication: without an import the condition is true whatever the source
        // is. With one, the planned source has to match the row.
        EXPECT_TRUE(!C.Import || Plan.Source == C.Source) << "the import reads the planned copy";
        EXPECT_EQ(Plan.LetPersonRead, C.LetRead);
    }
}

// The whole run's plan, walked as a run walks it: from nothing found, each finding stage fills in
// its fact and the plan is made again. Every plan must begin with the one before it (the stages
// already done), and the last is the run's whole order of stages.
TEST(InstallationPlan, WhatIsFoundDecidesTheStagesInOrder)
{
    using enum TInstallationAction;
    using F = TInstallationFound;
    // The three desktops differ in who may receive the machines. Admin is the installer's own
    // account. Student leaves SameAccount at its default, so a working copy must be made readable
    // to that user. System counts as nobody at the desktop, and the appliance is stored instead.
    const TDesktopFacts Admin{.ShellFound = true, .SameAccount = true, .UserName = L"PC\\me"};
    const TDesktopFacts Student{.ShellFound = true, .UserName = L"PC\\student"};
    const TDesktopFacts System{.RunsAsSystem = true, .InSessionZero = true};
    // The starter's version decides between keeping and upgrading: the product's own version is
    // kept and 0.0.1 is upgraded. ByHand has a file but no version, and such a starter is left
    // alone, since there is nothing to compare.
    const F::TStarter Current{.File = L"C:\\Program Files\\Corvel\\CorvelStarter.exe", .Version = PRODUCT_VERSION};
    const F::TStarter Older{.File = Current.File, .Version = L"0.0.1"};
    const F::TStarter ByHand{.File = Current.File};
    const F::TMachineFolder Clear{.Path = L"C:\\Users\\me\\VirtualBox VMs"};
    // The set but empty values matter. An unset optional means that nobody has looked yet, and the
    // plan then stops at the finding stage. An empty path, listing or starter means that the stage
    // looked and found nothing, which is what leads to the installing stages.
    F Fresh{.Desktop = Admin,
            .VBoxManage = L"",
            .Listing = F::TListing{},
            .MachineFolder = Clear,
            .Starter = F::TStarter{}};
    // Takes the facts by value, lets the row change that copy and returns it through the comma
    // operator. Fresh and Present themselves stay unchanged, so the rows do not depend on their
    // order.
    const auto With = [](F Found, auto Change) { return Change(Found), Found; };
    // The opposite of Fresh: VirtualBox in place, the machines registered and the starter at the
    // product's version. A row based on it names only what is missing or different, and the stages
    // it expects follow from that difference.
    F Present = With(Fresh, [&](F& X) {
        X.VBoxManage = L"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe";
        X.Listing = F::TListing{.Registered = true};
        X.Starter = Current;
    });
    const std::vector<TInstallationAction> Import = {FindLeftovers, ReadyAppliance, CheckRoom, ImportMachines};
    const std::vector<TInstallationAction> Starter = {FindStarter, UnpackStarter, InstallStarter, FindInstalledStarter};
    // Joins blocks of stages in the order given, so that an expected plan can be written from the
    // shared pieces above. The order counts, because the result is compared with the plan element
    // by element.
    const auto Join = [](std::initializer_list<std::vector<TInstallationAction>> Parts) {
        std::vector<TInstallationAction> All;
        for (const auto& Part : Parts)
            All.insert(All.end(), Part.begin(), Part.end());
        return All;
    };
    const std::vector<TInstallationAction> VirtualBox = {UnpackVirtualBox, InstallVirtualBox, FindInstalledVirtualBox};
    // Found holds what the finding stages will discover, not what the planner is told at the
    // start. Changes is the answer expected from asking ChangesThePc about the planned stages. It
    // is true for the refused update as well, so such a run is not reported as having found
    // everything installed.
    struct TCase {
        const char* What;
        TInstallationChoices Choices;
        F Found;
        std::vector<TInstallationAction> Stages;
        bool Changes;
    };
    // Full relies on the defaults of the choices: the full type and no Hyper-V script. That is
    // also why the row that sets nothing but HyperV still expects the starter to be looked for.
    const TInstallationChoices Full{}, Minimal{.Type = TInstallationType::Minimal},
        None{.Type = TInstallationType::None};
    const TCase Cases[] = {
        {"a PC without VirtualBox", Full, Fresh,
         Join({{LookAtCompanion, FindVirtualBox, UnpackRuntime, InstallRuntime},
               VirtualBox,
               {ListMachines},
               Import,
               Starter,
               {RegisterForRemoval}}),
         true},
        {"everything there already",
         Full,
         Present,
         {LookAtCompanion, FindVirtualBox, ListMachines, FindStarter, RegisterForRemoval},
         false},
        {"everything there, a Hyper-V script chosen",
         TInstallationChoices{.HyperV = THyperVChoice::Disable},
         Present,
         {LookAtCompanion, FindVirtualBox, ListMachines, FindStarter, UnpackHyperVScript, RunHyperVScript,
          RegisterForRemoval},
         true},
        {"minimal: no starter",
         Minimal,
         With(Present, [](F& X) { X.Starter.reset(); }),
         {LookAtCompanion, FindVirtualBox, ListMachines, RegisterForRemoval},
         false},
        {"none: only the script",
         TInstallationChoices{.Type = TInstallationType::None, .HyperV = THyperVChoice::ReEnable},
         F{},
         {UnpackHyperVScript, RunHyperVScript},
         true},
        {"none, nothing to do", None, F{}, {}, false},
        {"VirtualBox too old, nothing runs in it: updated, no runtime", Minimal,
         With(Present,
              [](F& X) {
                  // The empty string says that the running machines were asked for and there are
                  // none, so the update may go on. The listing is emptied too, which is why the
                  // import follows. The runtime stages are missing because VirtualBox was already
                  // there.
                  X.VirtualBoxTooOld = true;
                  X.RunningMachines = L"";
                  X.Listing = F::TListing{};
              }),
         Join({{LookAtCompanion, FindVirtualBox, AskRunningMachines},
               VirtualBox,
               {ListMachines},
               Import,
               {RegisterForRemoval}}),
         true},
        {"VirtualBox too old under a running machine: refused, the rest not planned",
         Full,
         With(Present,
              [](F& X) {
                  // One running machine turns the update into a refusal, and the plan ends with
                  // that stage. Neither the machines, the starter nor the entry for removal is
                  // planned behind it, although this case is a full installation.
                  X.VirtualBoxTooOld = true;
                  X.RunningMachines = L"Corvel-Workstation";
              }),
         {LookAtCompanion, FindVirtualBox, AskRunningMachines, RefuseVirtualBoxUpdate},
         true},
        {"a standard user's machines from a working copy: made readable to them", Minimal,
         With(Fresh, [&](F& X) { X.Desktop = Student; }),
         Join({{LookAtCompanion, FindVirtualBox, UnpackRuntime, InstallRuntime},
               VirtualBox,
               {ListMachines, FindLeftovers, ReadyAppliance, CheckRoom, LetPersonRead, ImportMachines},
               {RegisterForRemoval}}),
         true},
        {"a standard user's machines from the file beside the installer", Minimal,
         With(Present,
              [&](F& X) {
                  // The same student as in the row before, but the file lies where it can be read.
                  // LetPersonRead therefore drops out and the common Import block fits as it
                  // stands.
                  X.Desktop = Student;
                  X.CompanionInPlace = true;
                  X.Listing = F::TListing{};
              }),
         Join({{LookAtCompanion, FindVirtualBox, ListMachines}, Import, {RegisterForRemoval}}), true},
        {"nobody at the desktop: kept for each user",
         Full,
         With(Present, [&](F& X) { X.Desktop = System; }),
         {LookAtCompanion, FindVirtualBox, ListMachines, StoreForEachUser, FindStarter, RegisterForRemoval},
         true},
        {"nobody at the desktop, VirtualBox too old: updated, nobody's machines asked for", Minimal,
         With(Present,
              [&](F& X) {
                  // RunningMachines stays unset in this row. With nobody at the desktop there is
                  // no user whose machines could be asked for, so the plan must go straight to the
                  // update and not stop at AskRunningMachines.
                  X.Desktop = System;
                  X.VirtualBoxTooOld = true;
              }),
         Join({{LookAtCompanion, FindVirtualBox}, VirtualBox, {ListMachines, StoreForEachUser, RegisterForRemoval}}),
         true},
        {"VBoxManage would not start as the person: kept for each user",
         Minimal,
         With(Present, [](F& X) { X.Listing = F::TListing{.Failed = true}; }),
         {LookAtCompanion, FindVirtualBox, ListMachines, StoreForEachUser, RegisterForRemoval},
         true},
        {"an interrupted import's folder in the way: refused", Full,
         With(Fresh, [](F& X) { X.MachineFolder->InTheWay = L"C:\\Users\\me\\VirtualBox VMs\\Corvel-Gateway"; }),
         Join({{LookAtCompanion, FindVirtualBox, UnpackRuntime, InstallRuntime},
               VirtualBox,
               {ListMachines, FindLeftovers, RefuseLeftovers}}),
         true},
        {"an older starter upgraded", Full, With(Present, [&](F& X) { X.Starter = Older; }),
         Join({{LookAtCompanion, FindVirtualBox, ListMachines}, Starter, {RegisterForRemoval}}), true},
        {"a starter put there by hand is kept",
         Full,
         With(Present, [&](F& X) { X.Starter = ByHand; }),
         {LookAtCompanion, FindVirtualBox, ListMachines, FindStarter, RegisterForRemoval},
         false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        // Starts with nothing known, unlike C.Found. The planner sees a fact only after the stage
        // that finds it has become the last one planned, just as a real run learns it.
        F Found;
        std::vector<TInstallationAction> Before;
        TInstallationPlan Plan;
        // Six branches below can fill in facts, so a sound case needs no more than seven plans.
        // The bound is for a case that leaves a needed fact unset: its branch would then fire
        // again each time, and the loop ends after 16 rounds instead of running on.
        for (int Round = 0; Round < 16; ++Round) {
            Plan = PlanInstallation(C.Choices, Found);
            // Has to be an ASSERT and has to come first. The three-iterator std::equal below reads
            // as many stages from the new plan as Before holds, so a shorter plan would be read
            // past its end.
            ASSERT_GE(Plan.Stages.size(), Before.size());
            EXPECT_TRUE(std::equal(Before.begin(), Before.end(), Plan.Stages.begin()))
                << "a plan begins with the stages of the plan before it";
            Before = Plan.Stages;
            // The stage that finds the fact the plan still lacks fills it in from the case.
            const auto Last = Plan.Stages.empty() ? RegisterForRemoval : Plan.Stages.back();
            // Each branch asks both that its stage is last and that its fact is still unknown.
            // Once the fact is known nothing matches and the loop ends. Desktop also answers for
            // CompanionInPlace, which the same stage finds. An empty plan was replaced by
            // RegisterForRemoval above, which no branch handles.
            if (Last == LookAtCompanion && !Found.Desktop) {
                Found.Desktop = C.Found.Desktop;
                Found.CompanionInPlace = C.Found.CompanionInPlace;
            } else if (Last == FindVirtualBox && !Found.VBoxManage) {
                Found.VBoxManage = C.Found.VBoxManage;
                Found.VirtualBoxTooOld = C.Found.VirtualBoxTooOld;
            } else if (Last == AskRunningMachines && !Found.RunningMachines)
                Found.RunningMachines = C.Found.RunningMachines;
            else if (Last == ListMachines && !Found.Listing)
                Found.Listing = C.Found.Listing;
            else if (Last == FindLeftovers && !Found.MachineFolder)
                Found.MachineFolder = C.Found.MachineFolder;
            else if (Last == FindStarter && !Found.Starter)
                Found.Starter = C.Found.Starter;
            else
                break;
        }
        EXPECT_EQ(Plan.Stages, C.Stages);
        // An empty plan yields false, as std::any_of does for an empty range; this is what the row
        // with nothing to do expects.
        EXPECT_EQ(std::any_of(Plan.Stages.begin(), Plan.Stages.end(), ChangesThePc), C.Changes)
            << "a run that only finds says it found everything installed";
    }
}

// A Hyper-V script asks for a restart only when it changed Windows' settings: on a Windows older
// than 10 it stops at its version check, and the run ends as one that needs no restart.
TEST(InstallationRun, OnlyAHyperVScriptThatChangedSomethingAsksForARestart)
{
    const std::wstring NotTen = L"This system is not running Windows 10 or higher. Hyper-V generally does not "
                                L"need to be disabled on these systems.";
    // Completed and Reboot are separate because exit code 0 leaves the second one open: the script
    // also ends with 0 when it stops at its version check.
    struct TCase {
        THyperVChoice HyperV;
        std::wstring Output;
        std::uint32_t ExitCode;
        bool Completed, Reboot;
    };
    // The two disable rows with exit code 0 differ only in the output, and so do the two undo
    // rows. What decides about the restart is therefore the line HYPERV_SCRIPT_CHANGED_LINE in the
    // script's words, not its exit code.
    const TCase Cases[] = {
        {THyperVChoice::Disable, HYPERV_SCRIPT_CHANGED_LINE, 0, true, true},
        {THyperVChoice::ReEnable, HYPERV_SCRIPT_CHANGED_LINE, 0, true, true},
        {THyperVChoice::Disable, NotTen, 0, true, false},
        {THyperVChoice::ReEnable, NotTen, 0, true, false},
        // Not an administrator: the script stops with 1 before any change, and the run fails.
        {THyperVChoice::Disable, L"This script must be run as administrator.", 1, false, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(CorvelUtils::WideToUtf8(C.Output));
        TFakeMachine M;
        M.Replies[TProgram::Script] = {C.ExitCode, C.Output, false};
        TInstallationEngine Engine(M, {TInstallationType::None, C.HyperV, true}, UNPACK);
        EXPECT_EQ(Engine.Run(), C.Completed);
        EXPECT_EQ(Engine.RecommendsReboot(), C.Reboot);
        // The code for unattended runs: a completed run gives 3010 when a restart is wanted and 0
        // when it is not, and a failed run gives 1603. The last row is a failure without a
        // restart, so it expects 1603.
        EXPECT_EQ(UnattendedExitCode(C.Completed, Engine.RecommendsReboot()),
                  C.Completed ? (C.Reboot ? 3010 : 0) : 1603);
        EXPECT_TRUE(M.Logged(C.Output)) << "the script's words are in the log";
        // Compares the presence of the line with a condition, so its absence is checked as well.
        // The line may appear only in a completed run without a change; after a failure, or after
        // a change, it would be untrue.
        EXPECT_EQ(M.Logged(L"Info: the Hyper-V " +
                           std::wstring(C.HyperV == THyperVChoice::Disable ? L"disable" : L"undo-disable") +
                           L" script changed nothing on this Windows; it needs no restart for it."),
                  C.Completed && !C.Reboot);
    }
}

TEST(InstallationRun, RuntimeInstallerExitCodes)
{
    struct TCase {
        std::uint32_t Code;
        const wchar_t* Meaning;     // nullptr: a failure
        std::wstring Failure = L""; // what the failure line adds
    };
    // Of the codes other than 0, only 1638 and 3010 count as success here. 1638 is good news from
    // the runtime's installer, whereas from msiexec the tests below treat it as a failure. 3011
    // sits next to 3010 and must still fail, so success is not a range of codes.
    const TCase Cases[] = {
        {0, L"installed"},
        {1638, L"the same or a newer version is already installed"},
        {3010, L"installed; Windows asks for a restart"},
        {1, nullptr},
        {1603, nullptr, L": a fatal error occurred during the installation; its own log says which"},
        {1618, nullptr, L": another installation is in progress; finish it, then run the installer again"},
        {3011, nullptr},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Code);
        TFakeMachine M;
        M.Replies[TProgram::VcRedist].ExitCode = C.Code;
        const bool Completed = RunInstallation(M, TInstallationType::Minimal, THyperVChoice::DoNothing);
        if (C.Meaning) {
            EXPECT_TRUE(Completed);
            EXPECT_TRUE(M.Logged(L"Info: the VC++ Redistributable installer ended with exit code " +
                                 std::to_wstring(C.Code) + L": " + C.Meaning + L"."));
            EXPECT_EQ(M.Steps(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 14}));
        } else {
            EXPECT_FALSE(Completed);
            // The runtime comes before VirtualBox, so its failure has to end the run at step 3,
            // with nothing of VirtualBox unpacked or started.
            EXPECT_EQ(M.Steps(), (std::vector<int>{1, 2, 3, -1}));
            EXPECT_EQ(M.LastStatus(), L"Error : VC++ Redistributable installation failed.");
            // Codes without a known meaning add nothing: for code 1 the line ends with "exit code
            // 1." and for 1618 the explanation stands between the number and the full stop.
            EXPECT_TRUE(M.Logged(L"Error: the VC++ Redistributable installer ended with exit code " +
                                 std::to_wstring(C.Code) + C.Failure + L"."));
            EXPECT_FALSE(M.Ran(TProgram::VBoxInstaller));
            EXPECT_TRUE(M.CancelEnabled);
        }
    }
}

// A vendor installer that fails: the status line stays the step's, and the line before it says
// which program ended with which code and, where it is documented, what that means.
TEST(InstallationRun, AFailedInstallerIsLoggedWithItsExitCodeAndItsMeaning)
{
    // Two lines are checked for each failure. Info names the program and its code, with the
    // meaning where one is known, as the row with code 7 shows by having none. Error is the
    // general text of the step, the same for each code of that program.
    struct TCase {
        TProgram Program;
        std::uint32_t Code;
        std::wstring Info, Error;
    };
    const TCase Cases[] = {
        {TProgram::VBoxInstaller, 1603,
         L"Info: the VirtualBox installer ended with exit code 1603: a fatal error occurred during the installation; "
         L"its own log says which.",
         L"Error : VirtualBox installation failed."},
        {TProgram::VBoxInstaller, 1602,
         L"Info: the VirtualBox installer ended with exit code 1602: the installation "
         L"was cancelled.",
         L"Error : VirtualBox installation failed."},
        {TProgram::VBoxInstaller, 7, L"Info: the VirtualBox installer ended with exit code 7.",
         L"Error : VirtualBox installation failed."},
        {TProgram::Msiexec, 1618,
         L"Info: Windows Installer (msiexec), installing the starter's package, ended with exit code 1618: another "
         L"installation is in progress; finish it, then run the installer again.",
         L"Error : Corvel-Starter installation failed."},
        {TProgram::Msiexec, 1638,
         L"Info: Windows Installer (msiexec), installing the starter's package, ended with exit code 1638: another "
         L"version of this product is already installed.",
         L"Error : Corvel-Starter installation failed."},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::to_string(C.Code));
        TFakeMachine M;
        M.Replies[C.Program].ExitCode = C.Code;
        EXPECT_FALSE(RunInstallation(M, TInstallationType::Full, THyperVChoice::DoNothing));
        const auto& All = M.StatusLog.All();
        // Keeps the index size() - 2 below from wrapping round when the log has fewer than two
        // lines, since size() is unsigned.
        ASSERT_GE(All.size(), 2u);
        EXPECT_EQ(All.back(), C.Error);
        // The position counts as well as the words: the explanation must stand directly before the
        // final error, so that the end of the log reads as cause and then outcome.
        EXPECT_EQ(All[All.size() - 2], C.Info);
    }
}

// Another installation in progress (1618) from any program the run starts is what the run ends
// with, so that a deployment tool tries again later; other failures are not.
TEST(InstallationRun, AnotherInstallationInProgressIsTold)
{
    struct TCase {
        TProgram Program;
        std::uint32_t Code;
        bool Told;
    };
    // The first three rows show that 1618 is recognised whichever of the three programs returns
    // it. The last two are ordinary failures of the same kind of program, so the flag must come
    // from the code and not from the failure.
    for (const TCase& C : {TCase{TProgram::VcRedist, 1618, true}, TCase{TProgram::VBoxInstaller, 1618, true},
                           TCase{TProgram::Msiexec, 1618, true}, TCase{TProgram::Msiexec, 1603, false},
                           TCase{TProgram::VcRedist, 1, false}}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(C.Program)) + " " + std::to_string(C.Code));
        TFakeMachine M;
        M.Replies[C.Program].ExitCode = C.Code;
        TInstallationEngine Engine(M, {TInstallationType::Full, THyperVChoice::DoNothing, false}, UNPACK);
        EXPECT_FALSE(Engine.Run());
        EXPECT_EQ(Engine.MetAnotherInstallation(), C.Told);
        // The third argument changes the code of a failed run from 1603 to 1618. The engine's own
        // answer is passed in, so the flag and the exit code are tested together.
        EXPECT_EQ(UnattendedExitCode(false, Engine.RecommendsReboot(), Engine.MetAnotherInstallation()),
                  C.Told ? 1618 : 1603);
    }
    // Windows Installer still busy after the wait: no package is started at all.
    TFakeMachine Busy;
    // Here no program returns 1618, because none is started: the engine itself finds Windows
    // Installer busy. The flag must be set in this case too. The runtime's installer is the one
    // named since it is the first to run on a machine without VirtualBox.
    Busy.WindowsInstallerBusy = true;
    TInstallationEngine Engine(Busy, {.Type = TInstallationType::Full}, UNPACK);
    EXPECT_FALSE(Engine.Run());
    EXPECT_TRUE(Engine.MetAnotherInstallation());
    EXPECT_FALSE(Busy.Ran(TProgram::VcRedist));
    EXPECT_TRUE(Busy.Logged(L"Error: Windows Installer is busy with another installation (Windows Update, often), so "
                            L"the VC++ Redistributable installer was not started; run the installer again later."));
}

// The import's percentages, as VBoxManage writes them, are the only progress a step reports;
// an error after 60% leaves it there.
TEST(InstallationRun, TheImportReportsItsProgress)
{
    // Exit and Last are independent: a failed import still leaves the progress it reached, and a
    // successful one without output reports none.
    struct TCase {
        std::wstring Output;
        std::uint32_t Exit;
        int Last; // -1: nothing reported
    };
    // Both texts with percentages hold two bars, and the figure must not fall back when the second
    // one starts at 0% again. In the failing case the text stops at 60% of the second bar while 64
    // is expected, so the step's figure is not simply the last number in the text.
    const TCase Cases[] = {
        {L"0%...100%\r\nInterpreting x.ova...\r\n0%...10%...20%...30%...40%...50%...60%...70%...80%...90%...100%\r\n"
         L"Successfully imported the appliance.\r\n",
         0, 100},
        {L"0%...100%\r\n0%...10%...20%...30%...40%...50%...60%...\r\nVBoxManage: error: VERR_DISK_FULL\r\n", 1, 64},
        {L"", 0, -1},
    };
    for (const auto& C : Cases) {
        TFakeMachine M;
        M.Replies[TProgram::Import] = {C.Exit, C.Output, false};
        TInstallationEngine Engine(M, {TInstallationType::Minimal, THyperVChoice::DoNothing, false}, UNPACK);
        EXPECT_EQ(Engine.Run(), C.Exit == 0);
        std::vector<std::pair<int, int>> Import;
        // Step 7 has progress of its own, from copying the appliance, and is filtered out here.
        // Any other step is kept in on purpose: the loop below then fails on it.
        std::copy_if(M.Progress.begin(), M.Progress.end(), std::back_inserter(Import),
                     [](const auto& P) { return P.first != 7; });
        // Without output there must be no report at all, not even a zero. The continue also keeps
        // front() and back() below from being called on an empty vector.
        if (C.Last < 0) {
            EXPECT_TRUE(Import.empty());
            continue;
        }
        // Beyond the copy, step 8 only, rising with each piece of output, up to the last
        // percentage written.
        ASSERT_GE(Import.size(), 5u);
        EXPECT_EQ(Import.front(), (std::pair<int, int>{8, 0}));
        EXPECT_EQ(Import.back(), (std::pair<int, int>{8, C.Last}));
        // Strictly rising: repeating a percentage counts as a failure too, not only falling back.
        for (std::size_t I = 1; I < Import.size(); ++I) {
            EXPECT_EQ(Import[I].first, 8);
            EXPECT_GT(Import[I].second, Import[I - 1].second);
        }
    }
    // The appliance's copy moves the bar within step 7 as its blocks go, up to the whole.
    {
        // The import's reply is left alone here, since only the copy is of interest. A first value
        // below 50 and at least three values show that the figure moves while bytes are copied; a
        // single jump at the end would not pass. Equal neighbours are allowed, as is_sorted
        // accepts them.
        TFakeMachine M;
        ASSERT_TRUE(RunInstallation(M, TInstallationType::Minimal, THyperVChoice::DoNothing));
        std::vector<int> Copy;
        for (const auto& [Step, Percent] : M.Progress)
            if (Step == 7)
                Copy.push_back(Percent);
        ASSERT_GE(Copy.size(), 3u);
        EXPECT_LT(Copy.front(), 50);
        EXPECT_EQ(Copy.back(), 100);
        EXPECT_TRUE(std::is_sorted(Copy.begin(), Copy.end()));
    }
    // The bar: a step's line puts it at the step, its progress moves it towards the next one.
    EXPECT_EQ(BarPositionAt(8), 800);
    // Each step is 100 units wide: step 8 begins at 8 * 100 = 800, 40 percent of it gives 840, and
    // 100 percent gives 900, where step 9 begins. A percentage above 100 is held at that edge, as
    // with 250. The last step must end exactly at BAR_RANGE.
    EXPECT_EQ(BarPositionWithin(8, 0), 800);
    EXPECT_EQ(BarPositionWithin(8, 40), 840);
    EXPECT_EQ(BarPositionWithin(8, 100), 900);
    EXPECT_EQ(BarPositionWithin(14, 100), BAR_RANGE);
    EXPECT_EQ(BarPositionWithin(8, 250), 900);
}

// What an interrupted import left in the machine folder stops the run before anything is
// unpacked, naming the folder; nothing is deleted. A machine folder that cannot be learnt from
// the user's VirtualBox settings is not checked.
TEST(InstallationRun, LeftoversOfAnInterruptedImport)
{
    const std::wstring Gateway = MACHINE_FOLDER + L"\\Corvel-Gateway-Xfce";
    const std::wstring Workstation = MACHINE_FOLDER + L"\\Corvel-Workstation-Xfce";
    // Folders and Files are kept apart because either one alone is enough to stop the run.
    // InTheWay is both the expected finding and the switch for the outcome: when it is empty the
    // import has to take place.
    struct TCase {
        const char* Name;
        std::set<std::wstring> Folders;
        std::set<std::wstring> Files;
        bool Unreadable;       // the user's VirtualBox settings cannot be read
        std::wstring InTheWay; // empty: the import runs
    };
    // The folder with "-backup" at its end begins with a Corvel name but is the user's own, so
    // names must be compared whole. In the last row the leftover is really there and yet the run
    // goes on, because without the settings its place is not known.
    const TCase Cases[] = {
        {"nothing left", {}, {}, false, L""},
        {"the gateway's folder", {Gateway}, {}, false, Gateway},
        {"the workstation's settings file alone", {}, {Workstation + L".vbox"}, false, Workstation},
        {"another machine's folder", {MACHINE_FOLDER + L"\\Corvel-Gateway-Xfce-backup"}, {}, false, L""},
        {"the user's VirtualBox settings cannot be read", {Gateway}, {}, true, L""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeMachine M;
        M.Programs.insert(DEFAULT_VBOXMANAGE_PATH);
        M.Folders = C.Folders;
        for (const auto& F : C.Files)
            M.Programs.insert(F);
        if (C.Unreadable)
            M.VirtualBoxSettings = {CorvelUtils::TSettingsRead::TState::Unreadable, ""};
        TInstallationEngine Engine(M, {TInstallationType::Minimal, THyperVChoice::DoNothing, false}, UNPACK);
        const bool Completed = Engine.Run();
        EXPECT_EQ(Completed, C.InTheWay.empty());
        EXPECT_EQ(M.Ran(TProgram::Import), C.InTheWay.empty());
        if (!C.InTheWay.empty()) {
            // The message names the folder even in the row where only the .vbox file was found:
            // the expected path is the one without that ending.
            EXPECT_EQ(M.LastStatus(), L"Error : The folder " + C.InTheWay +
                                          L" is left from an earlier installation of Corvel's virtual machines that "
                                          L"did not finish. Remove or move it, then run the installer again.");
            // VirtualBox is already there, so steps 2 to 5 do not appear, and the run stops
            // between 6 and 7. The leftover is thus found before the large copy of the appliance
            // begins.
            EXPECT_EQ(M.Steps(), (std::vector<int>{1, 6, -1})) << "nothing unpacked";
        }
    }
}

// The machine folder is the user's to name (a network share among them): the run reads it only
// while acting as the user. When it cannot act as them, it reads nothing there, says so, and
// imports without the two checks (VBoxManage, run as the user, still finds what is in its way).
TEST(InstallationRun, TheUsersMachineFolderIsReadOnlyAsTheUser)
{
    const std::wstring Gateway = MACHINE_FOLDER + L"\\Corvel-Gateway-Xfce";
    // Both rounds have the same leftover folder in place and differ only in whether the installer
    // can act as the user. The outcomes are opposite: in the first the leftover is seen and stops
    // the run, in the second it goes unseen and the import is attempted.
    for (const bool CanActAsUser : {true, false}) {
        SCOPED_TRACE(CanActAsUser ? "acting as the user" : "cannot act as the user");
        TFakeMachine M;
        M.Programs.insert(DEFAULT_VBOXMANAGE_PATH);
        M.Folders = {Gateway};
        M.CannotActAsUser = !CanActAsUser;
        const bool Completed = RunInstallation(M, TInstallationType::Minimal, THyperVChoice::DoNothing);
        // This loop passes without checking anything when no read was recorded. For that reason
        // each branch below also states whether there must have been reads.
        for (const auto& [Path, AsUser] : M.MachineFolderReads)
            EXPECT_TRUE(AsUser) << "read with the installer's own token: " << CorvelUtils::WideToUtf8(Path);
        if (CanActAsUser) {
            EXPECT_FALSE(Completed) << "the leftover is found";
            EXPECT_FALSE(M.MachineFolderReads.empty());
        } else {
            EXPECT_TRUE(Completed);
            EXPECT_TRUE(M.MachineFolderReads.empty());
            EXPECT_TRUE(M.Ran(TProgram::Import));
            EXPECT_TRUE(M.Logged(L"Info: the machine folder is named in PC\\me's VirtualBox settings (VirtualBox.xml), "
                                 L"and the installer could not read them as that user: it is not checked for what an "
                                 L"earlier import left, nor for room."));
        }
    }
    TFakeMachine M;
    M.Programs.insert(DEFAULT_VBOXMANAGE_PATH);
    // A raw string, so the backslashes stand as they do in the settings file. In the log line
    // expected below, an ordinary literal, each one is doubled. The run must complete: a folder on
    // the network is reported, not refused.
    M.VirtualBoxSettings.Text =
        R"(<VirtualBox><Global><SystemProperties defaultMachineFolder="\\host\share\VMs"/></Global></VirtualBox>)";
    EXPECT_TRUE(RunInstallation(M, TInstallationType::Minimal, THyperVChoice::DoNothing));
    EXPECT_TRUE(M.Logged(L"Info: the machine folder \\\\host\\share\\VMs is on another computer: it is read as "
                         L"PC\\me, with their credentials, and never with the installer's own."));
}

// A restart asked for by any program the run starts is passed on; other codes still fail.
TEST(InstallationRun, ARestartAskedForByAnyProgramIsCarriedToTheEnd)
{
    struct TCase {
        TProgram Program;
        std::uint32_t Code;
        bool Completed;
        bool Reboot;
    };
    // 3010 completes the run and is remembered, whichever of the three programs gives it and even
    // when later programs end with 0. 1638 from the runtime completes without a restart. 3011 and
    // 1603 are failures and must not leave a restart behind.
    const TCase Cases[] = {
        {TProgram::VcRedist, 3010, true, true},        {TProgram::VBoxInstaller, 3010, true, true},
        {TProgram::Msiexec, 3010, true, true},         {TProgram::VcRedist, 1638, true, false},
        {TProgram::VBoxInstaller, 3011, false, false}, {TProgram::Msiexec, 1603, false, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(C.Program)) + " " + std::to_string(C.Code));
        TFakeMachine M;
        M.Replies[C.Program].ExitCode = C.Code;
        TInstallationEngine Engine(M, {TInstallationType::Full, THyperVChoice::DoNothing, false}, UNPACK);
        EXPECT_EQ(Engine.Run(), C.Completed);
        EXPECT_EQ(Engine.RecommendsReboot(), C.Reboot);
        EXPECT_EQ(UnattendedExitCode(C.Completed, Engine.RecommendsReboot()),
                  C.Completed ? (C.Reboot ? 3010 : 0) : 1603);
    }
}

// Each stage's failure: its text, the steps before it, and nothing after it.
TEST(InstallationRun, EachFailureReportsItsTextAndEndsTheRun)
{
    // Arrange breaks one thing in an otherwise working fake machine, so the failure can be put
    // down to that one thing. Steps ends with the number of the failing stage and then -1, since a
    // stage announces itself before it is tried.
    struct TCase {
        const char* Name;
        std::function<void(TFakeMachine&)> Arrange;
        std::vector<int> Steps;
        std::wstring Text;
    };
    // These helpers return functions that break the fake later, when the case is run. They capture
    // by value, because the parameters are gone by then. The captured pointers stay valid since
    // the rows pass string literals.
    auto Missing = [](const wchar_t* Resource) { return [=](TFakeMachine& M) { M.Payloads.erase(Resource); }; };
    auto Exits = [](TProgram P, std::uint32_t Code) { return [=](TFakeMachine& M) { M.Replies[P].ExitCode = Code; }; };
    auto CannotStart = [](TProgram P) { return [=](TFakeMachine& M) { M.Replies[P].CannotStart = true; }; };
    auto Unwritable = [](const wchar_t* File) { return [=](TFakeMachine& M) { M.Unwritable.insert(File); }; };
    const std::vector<int> ToStarter = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    // Takes the list by value, so ToStarter is extended in a copy and can serve the other rows
    // unchanged.
    auto Then = [](std::vector<int> Steps, std::initializer_list<int> More) {
        Steps.insert(Steps.end(), More);
        return Steps;
    };
    // Three kinds of failure have separate texts for the same stage: the program could not be
    // started, it ended with a failing code, or it ended well but the expected file is still
    // missing. The last kind is why the engine has to look for VBoxManage and the starter again
    // after installing them.
    const TCase Cases[] = {
        {"no VCREDIST", Missing(L"VCREDIST"), {1, 2, -1}, L"VC++ Redistributable installer could not be unpacked."},
        {"vcredist.exe cannot be written",
         Unwritable(L"vcredist.exe"),
         {1, 2, -1},
         L"VC++ Redistributable installer could not be unpacked."},
        {"vbox.exe cannot be written",
         Unwritable(L"vbox.exe"),
         {1, 2, 3, 4, -1},
         L"VirtualBox installer could not be unpacked."},
        {"corvel.ova cannot be written",
         Unwritable(L"corvel.ova"),
         {1, 2, 3, 4, 5, 6, 7, -1},
         L"Failed to unpack Corvel ova."},
        {"CorvelStarter.msi cannot be written", Unwritable(L"CorvelStarter.msi"), Then(ToStarter, {10, -1}),
         L"Corvel-Starter installer could not be unpacked."},
        {"DisableHyperV.bat cannot be written", Unwritable(L"DisableHyperV.bat"), Then(ToStarter, {10, 11, 12, -1}),
         L"'DisableHyperV.bat' could not be unpacked."},
        {"the runtime installer cannot start",
         CannotStart(TProgram::VcRedist),
         {1, 2, 3, -1},
         L"A critical error occurred while installing the VC++ Redistributable."},
        {"no VBOX", Missing(L"VBOX"), {1, 2, 3, 4, -1}, L"VirtualBox installer could not be unpacked."},
        {"the VirtualBox installer fails",
         Exits(TProgram::VBoxInstaller, 1603),
         {1, 2, 3, 4, 5, -1},
         L"VirtualBox installation failed."},
        {"the VirtualBox installer cannot start",
         CannotStart(TProgram::VBoxInstaller),
         {1, 2, 3, 4, 5, -1},
         L"A critical error occurred while installing VirtualBox."},
        {"VBoxManage still missing",
         [](TFakeMachine& M) { M.VirtualBoxInstallerPlacesVBoxManage = false; },
         {1, 2, 3, 4, 5, -1},
         L"VirtualBox could not be installed."},
        // (A list that cannot be started as the user leaves the machines to each user's starter.)
        {"no OVAINFO", Missing(L"OVAINFO"), {1, 2, 3, 4, 5, 6, 7, -1}, L"Failed to unpack Corvel ova."},
        {"the installer file cannot be read",
         [](TFakeMachine& M) { M.InstallerFileUnreadable = true; },
         {1, 2, 3, 4, 5, 6, 7, -1},
         L"Failed to unpack Corvel ova."},
        {"the import fails",
         Exits(TProgram::Import, 1),
         {1, 2, 3, 4, 5, 6, 7, 8, -1},
         L"Corvel virtual machine installation failed."},
        {"the import cannot start",
         CannotStart(TProgram::Import),
         {1, 2, 3, 4, 5, 6, 7, 8, -1},
         L"A critical error occurred while installing Corvel virtual machines."},
        {"no STARTER", Missing(L"STARTER"), Then(ToStarter, {10, -1}),
         L"Corvel-Starter installer could not be unpacked."},
        {"msiexec fails", Exits(TProgram::Msiexec, 1603), Then(ToStarter, {10, 11, -1}),
         L"Corvel-Starter installation failed."},
        {"msiexec cannot start", CannotStart(TProgram::Msiexec), Then(ToStarter, {10, 11, -1}),
         L"A critical error occurred while installing Corvel-Starter."},
        {"the starter still missing", [](TFakeMachine& M) { M.PackagePlacesStarter = false; },
         Then(ToStarter, {10, 11, -1}), L"Corvel-Starter could not be installed."},
        {"no DISABLEHYPERV", Missing(L"DISABLEHYPERV"), Then(ToStarter, {10, 11, 12, -1}),
         L"'DisableHyperV.bat' could not be unpacked."},
        {"the script fails", Exits(TProgram::Script, 1), Then(ToStarter, {10, 11, 12, 13, -1}),
         L"The Hyper-V disable script failed."},
        {"the script cannot start", CannotStart(TProgram::Script), Then(ToStarter, {10, 11, 12, 13, -1}),
         L"A critical error occurred while running the Hyper-V disable."},
    };
    // The full type with the disable script is used for all rows, so that each stage that a row
    // breaks lies on the way. The stages after it would run too if the failure did not end the
    // run.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeMachine M;
        C.Arrange(M);
        EXPECT_FALSE(RunInstallation(M, TInstallationType::Full, THyperVChoice::Disable));
        EXPECT_EQ(M.Steps(), C.Steps);
        EXPECT_EQ(M.LastStatus(), L"Error : " + C.Text);
        const auto Log = M.StatusLog.All();
        EXPECT_EQ(Log.back(), L"Error : " + C.Text) << "the error line is the run's last line";
        // A program that could not start: its failure's words before the stage's own text.
        if (C.Text.rfind(L"A critical error", 0) == 0) {
            // The rfind with position 0 above is a test for a prefix, and it picks the rows in
            // which a program could not be started. This size check must come before size() - 2 is
            // used as an index.
            ASSERT_GE(Log.size(), 2u);
            EXPECT_EQ(Log[Log.size() - 2], L"Info: the program could not be started.");
        }
        EXPECT_TRUE(M.CancelEnabled);
    }
}

TEST(InstallationRun, RegisteredMachinesDecideTheImport)
{
    // List is what VBoxManage prints and ListExit the code it ends with. The two vary separately
    // because a failing code does not make the engine discard the text.
    struct TCase {
        const char* Name;
        std::wstring List;
        std::uint32_t ListExit;
        bool Imports;
    };
    // One of the two names is enough to skip the import. The comparison is of the whole name and
    // respects letter case, so "corvel-gateway-xfce" and "Corvel-Gateway-Xfce-backup" do not
    // count. A listing that ended with 1 is still searched, and without a name in it the import
    // goes ahead.
    const TCase Cases[] = {
        {"none", L"", 0, true},
        {"both", L"\"Corvel-Gateway-Xfce\" {1}\r\n\"Corvel-Workstation-Xfce\" {2}\r\n", 0, false},
        {"only the workstation", L"\"Corvel-Workstation-Xfce\" {2}\r\n", 0, false},
        {"only the gateway", L"\"Corvel-Gateway-Xfce\" {1}\r\n", 0, false},
        {"a name differing in letter case", L"\"corvel-gateway-xfce\" {3}\r\n", 0, true},
        {"a user's machine whose name contains a Corvel name", L"\"Corvel-Gateway-Xfce-backup\" {7}\r\n", 0, true},
        {"other machines only", L"\"Corvel-Gateway-LXQt\" {4}\r\n", 0, true},
        {"a failed listing is searched as it is", L"\"Corvel-Gateway-Xfce\" {1}\r\n", 1, false},
        {"a failed listing without a name", L"VBoxManage: error: no service\r\n", 1, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeMachine M;
        M.Programs.insert(DEFAULT_VBOXMANAGE_PATH);
        M.Replies[TProgram::ListVms] = {C.ListExit, C.List, false};
        EXPECT_TRUE(RunInstallation(M, TInstallationType::Minimal, THyperVChoice::DoNothing));
        // Steps 7 and 8 come and go together: when the machines are registered the appliance is
        // not even unpacked, which leaves 1, 6 and 14.
        const std::vector<int> Expected = C.Imports ? std::vector<int>{1, 6, 7, 8, 14} : std::vector<int>{1, 6, 14};
        EXPECT_EQ(M.Steps(), Expected);
        EXPECT_EQ(M.Ran(TProgram::Import), C.Imports);
    }
}

// The desktop shell's token stands for the person at the desktop only when it is what a
// signed-in person's shell has: unelevated, their own account, the installer's session.
TEST(MachineOwner, TheShellsTokenIsTakenOnlyWhenItIsASignedInPersons)
{
    struct TCase {
        const char* Name;
        TShellToken Token;
        const wchar_t* Refused; // empty: taken
    };
    // A default token, with no flag set, is the accepted one. In the last row two reasons apply
    // and the session is the one reported, so the order in which the refusals are tested is part
    // of what is fixed here.
    const TCase Cases[] = {
        {"a person's shell", {}, L""},
        {"elevated", {true, false, false}, L"runs elevated, which a signed-in person's shell never does"},
        {"a service account", {false, true, false}, L"runs as a service account, not as a signed-in person"},
        {"another session", {false, false, true}, L"runs in another session than the installer"},
        {"elevated, in another session", {true, false, true}, L"runs in another session than the installer"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(ShellTokenRefusal(C.Token), C.Refused);
    }
    // Only the refusal is set, as ShellFound stays false. The plan must then keep the appliance
    // instead of importing it, and the reason given is the refusal's text put behind "the
    // desktop's shell".
    TDesktopFacts Refused;
    Refused.ShellRefused = ShellTokenRefusal({true, false, false});
    const TMachinesPlan Plan = WhoseMachines(Refused);
    EXPECT_EQ(Plan.Plan, TImportPlan::KeepForEachUser);
    EXPECT_EQ(Plan.Why, L"the desktop's shell runs elevated, which a signed-in person's shell never does");
}

// Whose VirtualBox the machines go into: the person at the desktop, as that person, or, where
// there is no such person or nothing starts as them, nobody's now: the verified appliance is
// kept in the store, recorded, and each user's starter sets the machines up. Never the
// installer's own token.
TEST(InstallationRun, TheMachinesAreImportedForTheDesktopUserOrKeptForEachUser)
{
    const std::wstring STORE = L"C:\\Program Files\\Corvel\\Appliance\\";
    // System and SessionZero both have a shell, and SessionZero even has the same account, yet
    // neither may lead to an import. They show that running as SYSTEM or in session zero outweighs
    // whatever shell was found.
    const TDesktopFacts Self{.ShellFound = true, .SameAccount = true, .UserName = L"PC\\admin"};
    const TDesktopFacts Other{.ShellFound = true, .UserName = L"PC\\ann"};
    const TDesktopFacts NoShell{};
    const TDesktopFacts System{.RunsAsSystem = true, .ShellFound = true, .UserName = L"PC\\ann"};
    const TDesktopFacts SessionZero{
        .InSessionZero = true, .ShellFound = true, .SameAccount = true, .UserName = L"PC\\admin"};
    enum TFrom { Nowhere, WorkingFolder, Store };
    // ImportFrom and Stored are separate because the appliance can be kept with or without an
    // import. ReadableToUser is true only when the working copy is handed to another account.
    struct TCase {
        const char* Name;
        TDesktopFacts Desktop;
        bool UserStartFails, Keep, Registered;
        TFrom ImportFrom;
        bool Stored, ReadableToUser;
        std::vector<int> Steps;
    };
    // Step 8 appears only with an import. Step 7 appears whenever the appliance is needed, for the
    // import or for the store, so the last row, which needs it for neither, goes from 6 to 14. The
    // row with Secondary Logon off completes too: a failed start as the user leads to keeping the
    // copy.
    const TCase Cases[] = {
        {"an administrator for themself", Self, false, false, false, WorkingFolder, false, false, {1, 6, 7, 8, 14}},
        {"elevated for a standard user", Other, false, false, false, WorkingFolder, false, true, {1, 6, 7, 8, 14}},
        {"no desktop shell", NoShell, false, false, false, Nowhere, true, false, {1, 6, 7, 14}},
        {"SYSTEM, even where a shell runs", System, false, false, false, Nowhere, true, false, {1, 6, 7, 14}},
        {"the services' session", SessionZero, false, false, false, Nowhere, true, false, {1, 6, 7, 14}},
        {"Secondary Logon off", Self, true, false, false, Nowhere, true, false, {1, 6, 7, 14}},
        {"kept for a shared PC", Self, false, true, false, Store, true, false, {1, 6, 7, 8, 14}},
        {"kept for a shared PC, another user", Other, false, true, false, Store, true, false, {1, 6, 7, 8, 14}},
        {"kept, this user has the machines", Self, false, true, true, Nowhere, true, false, {1, 6, 7, 14}},
        {"this user has the machines", Self, false, false, true, Nowhere, false, false, {1, 6, 14}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeMachine M;
        M.Programs.insert(DEFAULT_VBOXMANAGE_PATH);
        M.Desktop = C.Desktop;
        M.UserStartFails = C.UserStartFails;
        if (C.Registered)
            M.Replies[TProgram::ListVms].Output = L"\"Corvel-Gateway-Xfce\" {1}\r\n\"Corvel-Workstation-Xfce\" {2}\r\n";
        TInstallationChoices Choices{TInstallationType::Minimal, THyperVChoice::DoNothing, true};
        Choices.KeepAppliance = C.Keep;
        TInstallationEngine Engine(M, Choices, UNPACK);
        EXPECT_TRUE(Engine.Run());
        EXPECT_EQ(M.Steps(), C.Steps);
        // Nothing of VirtualBox's runs with the installer's own rights.
        for (const auto& Command : M.Commands)
            EXPECT_NE(std::find(M.AsUser.begin(), M.AsUser.end(), Command), M.AsUser.end()) << Command;
        const bool Imported = M.Ran(TProgram::Import);
        EXPECT_EQ(Imported, C.ImportFrom != Nowhere);
        if (Imported) {
            // The import is the last command run as the user, and its path tells which copy was
            // used. When a copy is kept the import reads that one, so the appliance is not written
            // to the disk twice.
            EXPECT_EQ(M.AsUser.back(),
                      ImportCommand(DEFAULT_VBOXMANAGE_PATH, (C.ImportFrom == Store ? STORE : UNPACK) + L"corvel.ova"));
        }
        if (C.Stored) {
            // Comparing the whole list shows that the store is made ready once and at that path.
            // The record beside it has to describe the very bytes stored: their size, their
            // SHA-256 and the product's version.
            EXPECT_EQ(M.StoresPrepared, std::vector<std::wstring>{STORE});
            EXPECT_EQ(M.Files[STORE + L"corvel.ova"], APPLIANCE);
            ASSERT_TRUE(M.StoreRecord.has_value());
            EXPECT_EQ(M.StoreRecord->Size, APPLIANCE.size());
            EXPECT_EQ(M.StoreRecord->Sha256, Sha256Hex(APPLIANCE));
            EXPECT_EQ(M.StoreRecord->Version, PRODUCT_VERSION);
            EXPECT_TRUE(M.Logged(SET_UP_BY_STARTER_LINE));
            EXPECT_EQ(M.Files.count(UNPACK + L"corvel.ova"), 0u) << "one copy, in the store";
        } else {
            EXPECT_TRUE(M.StoresPrepared.empty());
            EXPECT_FALSE(M.StoreRecord.has_value());
            EXPECT_FALSE(M.Logged(SET_UP_BY_STARTER_LINE));
        }
        // The whole list is compared, so access must be granted exactly once and to the working
        // copy alone, or not at all. An import from the store needs no such grant, not even for
        // another user.
        EXPECT_EQ(M.ReadableToUser,
                  C.ReadableToUser ? std::vector<std::wstring>{UNPACK + L"corvel.ova"} : std::vector<std::wstring>{});
    }
}

TEST(InstallationRun, AStoreThatCannotBeMadeFailsTheStep)
{
    TFakeMachine M;
    M.Programs.insert(DEFAULT_VBOXMANAGE_PATH);
    // No shell at the desktop means that the appliance must be kept, which makes the store
    // necessary. With the store unusable nothing else is tried: the step fails with its usual
    // text, and the line in the log gives the cause.
    M.Desktop = TDesktopFacts{};
    M.StoreUsable = false;
    EXPECT_FALSE(RunInstallation(M, TInstallationType::Minimal, THyperVChoice::DoNothing));
    EXPECT_EQ(M.LastStatus(), L"Error : Failed to unpack Corvel ova.");
    EXPECT_TRUE(
        M.Logged(L"Error: the appliance store C:\\Program Files\\Corvel\\Appliance\\ could not be made ready."));
    EXPECT_FALSE(M.StoreRecord.has_value());
}

// Before the import, the room the appliance's disks take is compared with the free space of the
// drive that holds the user's machine folder.
TEST(InstallationRun, TheMachineFoldersDriveMustHaveRoomForTheDisks)
{
    // Builds the smallest appliance the room check can read: an OVA is a tar archive, whose
    // entries begin with a 512-byte header. The name stands at offset 0 and the size at offset
    // 124.
    std::string Header(512, '\0');
    const std::string Ovf =
        R"(<Envelope><Disk ovf:capacity="3" ovf:capacityAllocationUnits="byte * 2^30"/></Envelope>)";
    Header.replace(0, 10, "corvel.ovf");
    // The tar header holds the size as octal digits: eleven of them here, padded with zeros, and
    // the twelfth byte is the end of the string that snprintf writes.
    char Size[12];
    std::snprintf(Size, sizeof Size, "%011o", static_cast<unsigned>(Ovf.size()));
    Header.replace(124, 11, Size);
    // The content of a tar entry fills whole blocks of 512 bytes, so the short description is
    // padded with zeros to one block. It has to stay below 512 bytes, or the subtraction would
    // wrap round.
    const std::string Ova = Header + Ovf + std::string(512 - Ovf.size(), '\0');
    // The description gives a capacity of 3 in units of 2^30 bytes, to which 256 MiB are added as
    // a reserve: 3,221,225,472 + 268,435,456 = 3,489,660,928 bytes.
    const std::uint64_t Needed = (3ull << 30) + (256ull << 20);
    struct TCase {
        std::optional<std::uint64_t> Free;
        bool Imports;
    };
    // The edge is tested from both sides: exactly the needed number of bytes is enough, one byte
    // less is not. When the free space cannot be learnt the import is tried all the same.
    for (const TCase& C : {TCase{Needed, true}, TCase{Needed - 1, false}, TCase{std::nullopt, true}}) {
        SCOPED_TRACE(C.Free ? std::to_string(*C.Free) : "unknown");
        TFakeMachine M;
        M.Programs.insert(DEFAULT_VBOXMANAGE_PATH);
        // The record must fit the appliance made above. With the fake's usual record the size or
        // the SHA-256 would not match, and the run would fail before the room is looked at.
        M.Payloads[OVAINFO.Resource] = OvaInfoText(static_cast<std::int64_t>(Ova.size()), Sha256Hex(Ova));
        M.InstallerFile = IMAGE + Ova;
        M.FreeBytes = C.Free;
        EXPECT_EQ(RunInstallation(M, TInstallationType::Minimal, THyperVChoice::DoNothing), C.Imports);
        EXPECT_EQ(M.Ran(TProgram::Import), C.Imports);
        EXPECT_EQ(M.FreeSpaceAsked, std::vector<std::wstring>{MACHINE_FOLDER});
        EXPECT_EQ(M.MachineFolderReads.back(), std::make_pair(MACHINE_FOLDER, true)) << "asked as the user";
        if (!C.Imports) {
            // The appliance is unpacked first, as the capacities are read from it, and the room is
            // checked next. The failure therefore comes after step 7, and step 8 is not announced.
            EXPECT_EQ(M.Steps(), (std::vector<int>{1, 6, 7, -1}));
            // Both figures read 3.3 GB because only one byte is missing: 3.25 GB and a byte less
            // than that round to the same number.
            EXPECT_TRUE(M.Logged(L"Error: Corvel's virtual machines need 3.3 GB on the drive of " + MACHINE_FOLDER +
                                 L", which has 3.3 GB free. Free some space on that drive (or choose another "
                                 L"default machine folder in VirtualBox), then try again."));
            EXPECT_TRUE(M.CancelEnabled);
        }
    }
}

// An older starter is replaced by the package (its major upgrade does the removing); the same
// or a newer one, or one whose version Windows Installer does not know, is left as it is.
TEST(InstallationRun, AnOlderStarterIsUpgradedByThePackage)
{
    struct TCase {
        std::optional<std::wstring> Installed;
        bool Upgrades;
    };
    // The row with 2.0 works out its own expectation, since a package of version 2.0 or 2.0.0
    // would count as the same. No registered version, or one that is not a number such as 2.x,
    // means there is nothing to compare, and the installed starter stays.
    const TCase Cases[] = {
        {L"1.9.3", true},
        {L"2.0", std::wstring(PRODUCT_VERSION) != L"2.0" && std::wstring(PRODUCT_VERSION) != L"2.0.0"},
        {PRODUCT_VERSION, false},
        {L"99.0.0", false},
        {std::nullopt, false},
        {L"2.x", false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Installed ? CorvelUtils::WideToUtf8(*C.Installed) : "none registered");
        TFakeMachine M;
        M.Programs.insert(DEFAULT_VBOXMANAGE_PATH);
        M.Programs.insert(DEFAULT_CORVEL_STARTER_PATH);
        M.StarterVersion = C.Installed;
        ASSERT_TRUE(RunInstallation(M, TInstallationType::Full, THyperVChoice::DoNothing));
        EXPECT_EQ(M.Ran(TProgram::Msiexec), C.Upgrades);
        if (C.Upgrades) {
            // Reading *C.Installed is sound here because the rows that upgrade have a version; the
            // row without one does not expect an upgrade.
            EXPECT_TRUE(M.Logged(L"Info: Corvel-Starter " + *C.Installed + L" is installed: " +
                                 DEFAULT_CORVEL_STARTER_PATH + L"; the package's " + PRODUCT_VERSION +
                                 L" replaces it."));
        }
        const std::vector<int> Steps = M.Steps();
        EXPECT_EQ(std::count(Steps.begin(), Steps.end(), 11), C.Upgrades ? 1 : 0);
    }
    // The installed version comes first, the package's second. Parts are compared as numbers:
    // 2.0.9 is older than 2.0.10 although it sorts after it as text. A missing part counts as
    // zero, so 2.0.0 and 2.0 are the same. An empty version never leads to an upgrade.
    EXPECT_TRUE(PackageUpgradesStarter(L"2.0.9", L"2.0.10"));
    EXPECT_FALSE(PackageUpgradesStarter(L"2.0.10", L"2.0.9"));
    EXPECT_FALSE(PackageUpgradesStarter(L"2.0.0", L"2.0"));
    EXPECT_FALSE(PackageUpgradesStarter(L"", L"2.0.0"));
    // The starter's plan from what was found alone.
    const std::wstring Placed = DEFAULT_CORVEL_STARTER_PATH;
    // The arguments are the path where the starter was found, its registered version and the
    // package's version. An empty path means that none was found, which is the only case here that
    // gives Install.
    EXPECT_EQ(PlanStarter(L"", std::nullopt, L"2.0.0"), TStarterPlan::Install);
    EXPECT_EQ(PlanStarter(Placed, L"1.9.0", L"2.0.0"), TStarterPlan::Upgrade);
    EXPECT_EQ(PlanStarter(Placed, L"2.0.0", L"2.0.0"), TStarterPlan::Keep);
    EXPECT_EQ(PlanStarter(Placed, L"2.1.0", L"2.0.0"), TStarterPlan::Keep) << "never a downgrade";
    EXPECT_EQ(PlanStarter(Placed, std::nullopt, L"2.0.0"), TStarterPlan::Keep) << "one put there by hand stays";
}

TEST(InstallationRun, WhatIsAlreadyInstalledIsNotInstalledAgain)
{
    TFakeMachine M;
    M.Format = RemovalStatusLine;
    M.Programs = {DEFAULT_VBOXMANAGE_PATH, DEFAULT_CORVEL_STARTER_PATH};
    EXPECT_TRUE(RunInstallation(M, TInstallationType::Full, THyperVChoice::DoNothing));
    // VirtualBox and the starter are present, so 2 to 5 and 10 to 11 are missing, while the checks
    // 1, 6 and 9 are still announced. No machines are listed, so 7 and 8 do take place.
    EXPECT_EQ(M.Steps(), (std::vector<int>{1, 6, 7, 8, 9, 14}));
    // The version is asked for first, because an older VirtualBox would have to be updated before
    // its machines are listed.
    EXPECT_EQ(M.Commands, (std::vector<std::wstring>{VersionCommand(DEFAULT_VBOXMANAGE_PATH),
                                                     ListVmsCommand(DEFAULT_VBOXMANAGE_PATH),
                                                     ImportCommand(DEFAULT_VBOXMANAGE_PATH, UNPACK + L"corvel.ova")}));
    // Adds up three counts, each 0 or 1, so that one comparison shows that none of the three
    // installers was unpacked.
    EXPECT_EQ(M.Files.count(UNPACK + L"vcredist.exe") + M.Files.count(UNPACK + L"vbox.exe") +
                  M.Files.count(UNPACK + L"CorvelStarter.msi"),
              0u);
}

// A second run says what it found and where; only a run that changed nothing says that Corvel
// was already installed.
TEST(InstallationRun, ARunThatFindsEverythingSaysSo)
{
    struct TCase {
        const char* Name;
        TInstallationType Type;
        THyperVChoice HyperV;
        bool Registered;
        bool Everything;
    };
    // The last row changes nothing either, yet Everything is false: with nothing chosen nothing
    // was looked for, so the run cannot say that it found Corvel installed. In the row before it,
    // the script to run is enough to make the answer false.
    const TCase Cases[] = {
        {"full, all there", TInstallationType::Full, THyperVChoice::DoNothing, true, true},
        {"minimal, all there", TInstallationType::Minimal, THyperVChoice::DoNothing, true, true},
        {"the machines missing", TInstallationType::Full, THyperVChoice::DoNothing, false, false},
        {"a Hyper-V script to run", TInstallationType::Full, THyperVChoice::Disable, true, false},
        {"nothing chosen", TInstallationType::None, THyperVChoice::DoNothing, true, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeMachine M;
        M.Programs = {DEFAULT_VBOXMANAGE_PATH, DEFAULT_CORVEL_STARTER_PATH};
        if (C.Registered)
            M.Replies[TProgram::ListVms].Output = L"\"Corvel-Gateway-Xfce\" {1}\r\n\"Corvel-Workstation-Xfce\" {2}\r\n";
        TInstallationEngine Engine(M, {C.Type, C.HyperV, false}, UNPACK);
        EXPECT_TRUE(Engine.Run());
        EXPECT_EQ(Engine.FoundEverythingInstalled(), C.Everything);
        // With the type None the run does not look for VirtualBox, the machines or the starter, so
        // none of the lines below can be expected, even though the fake machine has both programs.
        if (C.Type == TInstallationType::None)
            continue;
        EXPECT_TRUE(
            M.Logged(std::wstring(L"Info: VirtualBox is already installed: ") + DEFAULT_VBOXMANAGE_PATH + L"."));
        EXPECT_EQ(M.Logged(L"Info: Corvel's virtual machines are already registered in this user's VirtualBox; they "
                           L"are not imported again."),
                  C.Registered);
        // The starter is on the machine in all rows, but a minimal installation does not look for
        // it. The line must then be absent, which comparing with the type checks as well.
        EXPECT_EQ(
            M.Logged(std::wstring(L"Info: Corvel-Starter is already installed: ") + DEFAULT_CORVEL_STARTER_PATH + L"."),
            C.Type == TInstallationType::Full);
    }
}

TEST(InstallationRun, TheApplianceIsFoundBehindTheImageAndChecked)
{
    struct TCase {
        const char* Name;
        std::string OvaInfo;
        std::string InstallerFile;
        bool Unpacks;
        std::string Extracted;
        std::wstring LogLine; // the line that says what was found
    };
    const std::int64_t Size = static_cast<std::int64_t>(APPLIANCE.size());
    const std::string Sha = Sha256Hex(APPLIANCE);
    // One bit is changed in the fourth byte of the appliance. The length stays the same, so the
    // size check passes and only the SHA-256 can tell. The expected message holds the sum of the
    // changed bytes beside the recorded one.
    std::string Flipped = IMAGE + APPLIANCE;
    Flipped[IMAGE.size() + 3] ^= 0x01;
    const std::wstring Damaged = L"Error: the appliance in the installer file is damaged: its SHA-256 is " +
                                 CorvelUtils::Utf8ToWide(Sha256Hex(Flipped.substr(IMAGE.size()))) +
                                 L", the build recorded " + CorvelUtils::Utf8ToWide(Sha) + L".";
    // The appliance is looked for from the end of the program image, not back from the end of the
    // file, so the signed file works as well. A record without a SHA-256 is refused outright. In
    // the short file the image and the appliance would end one byte beyond the file, and the
    // message gives those numbers.
    const TCase Cases[] = {
        {"the build's record", OvaInfoText(Size, Sha), IMAGE + APPLIANCE, true, APPLIANCE,
         L"Info: the appliance's SHA-256 matches the build's record."},
        {"signed", OvaInfoText(Size, Sha), PeFixture::Signed(IMAGE + APPLIANCE), true, APPLIANCE,
         L"Info: the appliance's SHA-256 matches the build's record."},
        {"no SHA-256: the build records one for every appliance", OvaInfoText(Size), IMAGE + APPLIANCE, false, "",
         L"Error: OVAINFO records no SHA-256 for the appliance"},
        {"one byte flipped", OvaInfoText(Size, Sha), Flipped, false, "", Damaged},
        {"negative", "[general]\nsize=-5\n", IMAGE + APPLIANCE, false, "",
         L"Error: the appliance size in OVAINFO is negative: -5"},
        {"not a number", "[general]\nsize=lots\n", IMAGE + APPLIANCE, false, "",
         L"Error: the appliance size in OVAINFO is not a number: \"lots\""},
        {"cut short", OvaInfoText(Size, Sha), IMAGE + APPLIANCE.substr(1), false, "",
         L"Error: the appliance (" + std::to_wstring(Size) +
             L" bytes) does not fit between the end of the program image (" + std::to_wstring(IMAGE.size()) +
             L" bytes) and the end of the file (" + std::to_wstring(IMAGE.size() + Size - 1) + L" bytes)"},
        {"not a program", OvaInfoText(Size, Sha), "MZ" + APPLIANCE, false, "",
         L"Error: the file is not a Windows program"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeMachine M;
        M.Programs.insert(DEFAULT_VBOXMANAGE_PATH);
        M.Payloads[L"OVAINFO"] = C.OvaInfo;
        M.InstallerFile = C.InstallerFile;
        const bool Completed = RunInstallation(M, TInstallationType::Minimal, THyperVChoice::DoNothing);
        EXPECT_EQ(Completed, C.Unpacks);
        EXPECT_TRUE(M.Logged(C.LogLine));
        if (C.Unpacks) {
            EXPECT_EQ(M.Files[UNPACK + L"corvel.ova"], C.Extracted);
            EXPECT_TRUE(M.Ran(TProgram::Import));
        } else {
            EXPECT_EQ(M.LastStatus(), L"Error : Failed to unpack Corvel ova.");
            // Uses count because operator[] would create the entry it is asked about. The file has
            // to be gone after a failed check, not merely left unused.
            EXPECT_EQ(M.Files.count(UNPACK + L"corvel.ova"), 0u) << "nothing damaged is left to import";
            EXPECT_FALSE(M.Ran(TProgram::Import));
        }
    }
}

// An appliance beside the installer is imported where it lies when the person the machines are
// for may read it there: checked in place, held against changes until the import has read it,
// never copied. Otherwise (or for the store) it is copied and checked as it is copied. Either
// way a damaged or short one is never imported.
TEST(InstallationRun, AnApplianceBesideTheInstallerIsImportedWhereItLiesOrCopied)
{
    // The record is made with its third argument true, unlike those of the test above, and the
    // installer file below is the bare image. The appliance can thus come only from the file
    // beside the installer.
    const std::int64_t Size = static_cast<std::int64_t>(APPLIANCE.size());
    const std::string Record = OvaInfoText(Size, Sha256Hex(APPLIANCE), true);
    // One bit is changed and the length kept, so that this case reaches the comparison of the
    // SHA-256. The shortened file in the table fails earlier, on its size.
    std::string Changed = APPLIANCE;
    Changed[5] ^= 0x01;
    const std::wstring STORE = L"C:\\Program Files\\Corvel\\Appliance\\";
    enum TFrom { Nowhere, InPlace, WorkingFolder, Store };
    // Readable says whether the user can open the file where it lies, Keep sets the keep option,
    // and Other puts a different account at the desktop. Where changes what is learnt about the
    // file's path; its default does nothing, so most rows can leave it out.
    struct TCase {
        const char* Name;
        std::optional<std::string> Companion;
        bool Readable, Keep, Other;
        TFrom ImportFrom;
        std::wstring LogLine;
        std::function<void(TCompanionLook&)> Where = [](TCompanionLook&) {};
    };
    const std::wstring Copied = L"Info: the appliance beside the installer is copied into the working folder: ";
    const std::wstring Damaged = L"Error: the appliance in the file beside the installer is damaged: its SHA-256 is " +
                                 CorvelUtils::Utf8ToWide(Sha256Hex(Changed)) + L", the build recorded " +
                                 CorvelUtils::Utf8ToWide(Sha256Hex(APPLIANCE)) + L".";
    // Being readable is not enough for an import in place: the path must also be free of links,
    // lead back to the same file and lie on a local disk. Each row at the end breaks one of these
    // and gets a copy instead of a failure. Letter case in the path does not count as a
    // difference.
    const TCase Cases[] = {
        {"readable where it lies", APPLIANCE, true, false, false, InPlace,
         L"Info: the appliance beside the installer is imported where it lies, " + COMPANION_PATH +
             L"; it is not copied."},
        {"readable, for a standard user", APPLIANCE, true, false, true, InPlace,
         L"Info: the appliance's SHA-256 matches the build's record."},
        {"not readable by the user", APPLIANCE, false, false, false, WorkingFolder,
         L"Info: PC\\me cannot read the appliance beside the installer where it lies; it is copied into the working "
         L"folder."},
        {"kept for every user", APPLIANCE, true, true, false, Store,
         L"Info: the appliance's SHA-256 matches the build's record."},
        {"one byte changed, in place", Changed, true, false, false, Nowhere, Damaged},
        {"one byte changed, copied", Changed, false, false, false, Nowhere, Damaged},
        {"cut short", APPLIANCE.substr(0, APPLIANCE.size() - 1), true, false, false, Nowhere,
         L"Error: the appliance in the file beside the installer is damaged: it has " + std::to_wstring(Size - 1) +
             L" bytes, the build recorded " + std::to_wstring(Size) + L"."},
        {"missing", std::nullopt, true, false, false, Nowhere,
         L"Error: the appliance could not be read: the companion file could not be opened"},
        // VirtualBox opens the path again: in place only when that path leads to the held file.
        {"a link on the way", APPLIANCE, true, false, false, WorkingFolder,
         Copied + L"it, or a folder on its way, is a link, which could be pointed elsewhere once it is checked.",
         [](TCompanionLook& L) { L.LinkOnTheWay = true; }},
        {"its path leads elsewhere", APPLIANCE, true, false, false, WorkingFolder,
         Copied + L"its path leads to D:\\Elsewhere\\CorvelInstaller.ova, which VirtualBox would not be given.",
         [](TCompanionLook& L) { L.FinalPath = L"D:\\Elsewhere\\CorvelInstaller.ova"; }},
        {"the same path in other letters", APPLIANCE, true, false, false, InPlace,
         L"Info: the appliance's SHA-256 matches the build's record.",
         [](TCompanionLook& L) { L.FinalPath = CorvelUtils::LowerCase(L.FinalPath); }},
        {"not a file on a disk", APPLIANCE, true, false, false, WorkingFolder, Copied + L"it is not a file on a disk.",
         [](TCompanionLook& L) { L.DiskFile = false; }},
        {"on another computer", APPLIANCE, true, false, false, WorkingFolder,
         Copied + L"it is on another computer, which could hand VirtualBox other bytes than those checked.",
         [](TCompanionLook& L) { L.LocalVolume = false; }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeMachine M;
        M.Programs.insert(DEFAULT_VBOXMANAGE_PATH);
        M.Payloads[L"OVAINFO"] = Record;
        M.InstallerFile = IMAGE; // nothing appended
        M.CompanionFile = C.Companion;
        M.CompanionReadableToUser = C.Readable;
        // Plain takes a copy of the fake's own function before the new one replaces it; calling
        // M.CompanionWhere inside would call itself without end. C is held by reference, which is
        // sound because the row outlives M.
        M.CompanionWhere = [Plain = M.CompanionWhere, &C] {
            TCompanionLook Look = Plain();
            C.Where(Look);
            return Look;
        };
        if (C.Other)
            M.Desktop = TDesktopFacts{.ShellFound = true, .UserName = L"PC\\ann"};
        TInstallationChoices Choices{TInstallationType::Minimal, THyperVChoice::DoNothing, true};
        Choices.KeepAppliance = C.Keep;
        TInstallationEngine Engine(M, Choices, UNPACK);
        EXPECT_EQ(Engine.Run(), C.ImportFrom != Nowhere);
        EXPECT_TRUE(M.Logged(C.LogLine));
        EXPECT_EQ(M.Ran(TProgram::Import), C.ImportFrom != Nowhere);
        for (const bool AsUser : M.ReadTriedAsUser)
            EXPECT_TRUE(AsUser) << "whether the user can read it is tried as the user";
        EXPECT_EQ(M.Files.count(UNPACK + L"corvel.ova"), C.ImportFrom == WorkingFolder ? 1u : 0u)
            << "copied only when it cannot be read where it lies; a damaged copy is removed";
        if (C.ImportFrom == WorkingFolder) {
            EXPECT_EQ(M.Files[UNPACK + L"corvel.ova"], APPLIANCE);
        }
        if (C.ImportFrom != Nowhere) {
            const std::wstring From = C.ImportFrom == InPlace ? COMPANION_PATH
                                      : C.ImportFrom == Store ? STORE + L"corvel.ova"
                                                              : UNPACK + L"corvel.ova";
            EXPECT_EQ(M.AsUser.back(), ImportCommand(DEFAULT_VBOXMANAGE_PATH, From));
            // Held is expected only for the import in place, since VirtualBox reads that file
            // itself. A copied appliance must have been let go by then. The optional is read only
            // after an import, the moment at which it is filled.
            EXPECT_EQ(*M.CompanionHeldAtImport, C.ImportFrom == InPlace) << "held while VirtualBox reads it";
        }
        EXPECT_TRUE(M.ReadableToUser.empty() || C.ImportFrom != InPlace) << "no access entry on the user's own file";
        // Checked in each row, the failing ones included: whichever way the run ends, the file
        // beside the installer must not stay open.
        EXPECT_EQ(M.CompanionsOpen, 0) << "let go once the import has read it, or the check failed";
    }
}

TEST(InstallationRun, AMissingRecordOrFileIsLoggedWithItsCause)
{
    // The status line would be the same for several causes, so the log has to hold the particular
    // one: here the record itself is missing and the appliance was not looked for.
    TFakeMachine M;
    M.Programs.insert(DEFAULT_VBOXMANAGE_PATH);
    M.Payloads.erase(L"OVAINFO");
    EXPECT_FALSE(RunInstallation(M, TInstallationType::Minimal, THyperVChoice::DoNothing));
    EXPECT_TRUE(M.Logged(L"Error: the appliance could not be read: Resource not found"));
}

TEST(InstallationRun, AMissingResourceIsLoggedByName)
{
    // With the type None the script is the first thing unpacked, so the failure follows directly
    // on step 12. The log names the resource, the status line the file that was to be made from
    // it.
    TFakeMachine M;
    M.Payloads.erase(L"UNDODISABLEHYPERV");
    EXPECT_FALSE(RunInstallation(M, TInstallationType::None, THyperVChoice::ReEnable));
    EXPECT_TRUE(M.Logged(L"Error: could not find resource UNDODISABLEHYPERV"));
    EXPECT_EQ(M.LastStatus(), L"Error : 'UndoDisableHyperV.bat' could not be unpacked.");
    EXPECT_EQ(M.Steps(), (std::vector<int>{12, -1}));
}

// Nothing that runs with administrator rights is taken from a place a user can write to.
TEST(InstallationRun, OnlyTrustedPlacesCountAsInstalled)
{
    // These copies are added in each case, also where VirtualBox is really installed. They must
    // neither count as an installation nor turn up in a command.
    const std::wstring PlantedEverywhere[] = {L"C:\\0\\VBoxManage.exe", L"C:\\Users\\me\\Downloads\\VBoxManage.exe",
                                              L"C:\\Users\\me\\bin\\VBoxManage.exe"};
    struct TCase {
        const char* Name;
        std::function<void(TFakeMachine&)> Arrange;
        std::vector<int> Steps;
        std::wstring VBoxManage; // the one the machine list and the import run
    };
    // Two places are accepted: the folder recorded by VirtualBox's installer and the one below
    // Program Files, on whichever drive that is. Both need the program itself to be there. A
    // recorded folder without it counts as not installed, and the carried VirtualBox is installed.
    const TCase Cases[] = {
        {"planted copies elsewhere: VirtualBox comes from the payload",
         [](TFakeMachine&) {},
         {1, 2, 3, 4, 5, 6, 7, 8, 14},
         L"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe"},
        {"recorded by VirtualBox's installer only",
         [](TFakeMachine& M) {
             M.InstallDir = L"E:\\Apps\\VirtualBox";
             M.Programs.insert(L"E:\\Apps\\VirtualBox\\VBoxManage.exe");
         },
         {1, 6, 7, 8, 14},
         L"E:\\Apps\\VirtualBox\\VBoxManage.exe"},
        {"Windows on another drive",
         [](TFakeMachine& M) {
             M.ProgramFiles = L"D:\\Program Files";
             M.Programs.insert(L"D:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe");
         },
         {1, 6, 7, 8, 14},
         L"D:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe"},
        {"a recorded folder without the program",
         [](TFakeMachine& M) { M.InstallDir = L"E:\\Gone\\"; },
         {1, 2, 3, 4, 5, 6, 7, 8, 14},
         L"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeMachine M;
        for (const auto& P : PlantedEverywhere)
            M.Programs.insert(P);
        C.Arrange(M);
        EXPECT_TRUE(RunInstallation(M, TInstallationType::Minimal, THyperVChoice::DoNothing));
        EXPECT_EQ(M.Steps(), C.Steps);
        for (const auto& Command : M.Commands)
            for (const auto& P : PlantedEverywhere)
                EXPECT_EQ(Command.find(P), std::wstring::npos) << CorvelUtils::WideToUtf8(Command);
        // The import is the last command of a minimal run without a script, and its path shows
        // which VBoxManage was chosen in the end.
        EXPECT_EQ(M.Commands.back(), ImportCommand(C.VBoxManage, UNPACK + L"corvel.ova"));
    }
}

TEST(InstallationRun, TheStarterCountsAsInstalledAtItsPlaceOrWhereItsPackageIsRegistered)
{
    struct TCase {
        const char* Name;
        std::function<void(TFakeMachine&)> Arrange;
        bool Installs;
    };
    // A registered path counts only together with the file: the row in which the file is gone
    // installs again. A copy in some other folder does not count, whatever its name.
    const TCase Cases[] = {
        {"nowhere", [](TFakeMachine&) {}, true},
        {"a copy elsewhere on the drive", [](TFakeMachine& M) { M.Programs.insert(L"C:\\Tools\\CorvelStarter.exe"); },
         true},
        {"at its place in Program Files",
         [](TFakeMachine& M) { M.Programs.insert(L"C:\\Program Files\\CorvelStarter\\CorvelStarter.exe"); }, false},
        {"where its package is registered",
         [](TFakeMachine& M) {
             M.RegisteredStarter = L"E:\\Apps\\CorvelStarter\\CorvelStarter.exe";
             M.Programs.insert(L"E:\\Apps\\CorvelStarter\\CorvelStarter.exe");
         },
         false},
        {"registered, but the file is gone",
         [](TFakeMachine& M) { M.RegisteredStarter = L"E:\\Apps\\CorvelStarter\\CorvelStarter.exe"; }, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeMachine M;
        M.Programs.insert(DEFAULT_VBOXMANAGE_PATH);
        // One registered Corvel machine is enough to leave out steps 7 and 8, which keeps the
        // expected steps to those of the starter.
        M.Replies[TProgram::ListVms].Output = L"\"Corvel-Gateway-Xfce\" {1}\r\n";
        C.Arrange(M);
        EXPECT_TRUE(RunInstallation(M, TInstallationType::Full, THyperVChoice::DoNothing));
        const std::vector<int> Expected =
            C.Installs ? std::vector<int>{1, 6, 9, 10, 11, 14} : std::vector<int>{1, 6, 9, 14};
        EXPECT_EQ(M.Steps(), Expected);
        EXPECT_EQ(M.Ran(TProgram::Msiexec), C.Installs);
    }
}

TEST(InstallationRun, UnattendedTheStartersPackageHasNoDialogsAndItsLogIsKept)
{
    // Runs once with success and once with a failing code, because the package's log must be kept
    // in both cases; after a failure it is what explains the cause.
    for (const std::uint32_t Code : {0u, 1603u}) {
        TFakeMachine M;
        M.Replies[TProgram::Msiexec].ExitCode = Code;
        TInstallationChoices Choices{TInstallationType::Full, THyperVChoice::DoNothing, true};
        TInstallationEngine Engine(M, Choices, UNPACK);
        EXPECT_EQ(Engine.Run(), Code == 0);
        // The package's log is written inside the protected working folder, never by a path
        // the user could redirect, and kept whether the package installed or not.
        const std::wstring PackageLog = UNPACK + L"CorvelStarter.msi.log";
        // The whole command is compared. For msiexec, /qn means no user interface and /l*v a full
        // log written to the path that follows. ARPSYSTEMCOMPONENT=1 keeps the package from having
        // an entry of its own among the installed apps.
        EXPECT_NE(std::find(M.Commands.begin(), M.Commands.end(),
                            L"msiexec /i \"" + UNPACK + L"CorvelStarter.msi\" ARPSYSTEMCOMPONENT=1 /qn /l*v \"" +
                                PackageLog + L"\""),
                  M.Commands.end());
        EXPECT_EQ(M.KeptLogs, std::vector<std::wstring>{PackageLog});
    }
}

TEST(InstallationRun, AnEarlierRemovalsDeletesAtTheRestartAreCancelled)
{
    TFakeMachine M;
    // Three deletes are pending, and two of them are Corvel's: the removal program and the folder
    // itself. Those two are cancelled and the foreign one must stay, which gives the 2 in the log
    // line.
    M.PendingDeletes = {CORVEL + L"CorvelUninstall.exe", L"C:\\Other\\file.tmp", CORVEL};
    ASSERT_TRUE(RunInstallation(M, TInstallationType::Minimal, THyperVChoice::DoNothing));
    EXPECT_EQ(M.PendingDeletes, std::vector<std::wstring>{L"C:\\Other\\file.tmp"});
    EXPECT_TRUE(M.Logged(L"Info: an earlier removal had left 2 of Corvel's files to be deleted when Windows "
                         L"restarts; that is cancelled."));

    TFakeMachine Unreadable;
    // When the list cannot be read, a delete may still be waiting for the removal program. The run
    // fails for that reason and writes no entry that would point to it.
    Unreadable.PendingDeletesUnreadable = true;
    EXPECT_FALSE(RunInstallation(Unreadable, TInstallationType::Minimal, THyperVChoice::DoNothing));
    EXPECT_TRUE(Unreadable.Entry.empty()) << "no entry names a removal program that may not survive";
}

// What a removal does: the starter's package by its code, the machines only when asked (powered
// off first when running, as their user), the store, the entry; VirtualBox stays.

// A VirtualBox older than Corvel's machines need gets the carried one installed over it (steps 4
// and 5; its installer upgrades in place), unless a machine of the user's runs in it: the
// installer never stops one. The same or a newer one is kept, never downgraded. Nobody at the
// desktop: the version VBoxManage.exe carries is read, and nothing of VirtualBox's runs.
TEST(InstallationRun, AVirtualBoxTooOldForTheMachinesIsUpdatedAndOthersAreKept)
{
    // Version serves as the answer of VBoxManage and as the version carried by its file;
    // NobodyThere decides which of the two is used. Running holds the machines that would stand in
    // the way of an update.
    struct TCase {
        const char* Name;
        std::wstring Version;
        std::wstring Running;
        bool NobodyThere;
        bool Completes;
        std::vector<int> Steps;
        std::wstring Line;
    };
    // The limit is 7.1, not the carried 7.1.4: anything from 7.1 on is kept, a newer 7.2.0
    // included. The part from the r on is not shown in the lines. An update runs steps 4 and 5
    // without 2 and 3, and a running machine stops it straight after step 1.
    const TCase Cases[] = {
        {"older",
         L"6.1.50r161033\r\n",
         L"",
         false,
         true,
         {1, 4, 5, 6, 7, 8, 14},
         L"Info: VirtualBox 6.1.50 is older than 7.1, which Corvel's machines need: the carried VirtualBox 7.1.4 is "
         L"installed over it."},
        {"older, and a machine runs",
         L"6.1.50r161033\r\n",
         L"\"Old Windows\" {9}\r\n",
         false,
         false,
         {1, -1},
         L"Error: VirtualBox is to be updated, but Old Windows runs in it. Close it (shut down its system), then run "
         L"the installer again."},
        {"the same",
         L"7.1.4r165100\r\n",
         L"",
         false,
         true,
         {1, 6, 7, 8, 14},
         L"Info: VirtualBox 7.1.4 is installed; Corvel's machines need 7.1 or newer, so it is kept (the installer "
         L"carries 7.1.4)."},
        {"newer",
         L"7.2.0r170000\r\n",
         L"",
         false,
         true,
         {1, 6, 7, 8, 14},
         L"Info: VirtualBox 7.2.0 is installed; Corvel's machines need 7.1 or newer, so it is kept (the installer "
         L"never installs its older VirtualBox 7.1.4 over a newer one)."},
        {"nobody at the desktop, an older file",
         L"6.1.50",
         L"",
         true,
         true,
         {1, 4, 5, 6, 7, 14},
         L"Info: VirtualBox 6.1.50 is older than 7.1, which Corvel's machines need: the carried VirtualBox 7.1.4 is "
         L"installed over it."},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeMachine M;
        M.Programs.insert(DEFAULT_VBOXMANAGE_PATH);
        // Added behind the existing text, so the record of the appliance stays in place and the
        // later steps can still check it.
        M.Payloads[L"OVAINFO"] += VirtualBoxRecordText("7.1.4", "");
        M.Replies[TProgram::Version].Output = C.Version;
        M.VBoxManageFileVersion = C.Version;
        M.Replies[TProgram::RunningVms].Output = C.Running;
        if (C.NobodyThere)
            M.Desktop = TDesktopFacts{};
        EXPECT_EQ(RunInstallation(M, TInstallationType::Minimal, THyperVChoice::DoNothing), C.Completes);
        EXPECT_EQ(M.Steps(), C.Steps);
        EXPECT_TRUE(M.Logged(C.Line));
        // Whether the installer should have run is read from the row's own steps: a 4 in second
        // place means that VirtualBox was unpacked. In the refused case the list is just 1 and -1.
        EXPECT_EQ(M.Ran(TProgram::VBoxInstaller), C.Steps.size() > 2 && C.Steps[1] == 4);
        EXPECT_FALSE(M.Ran(TProgram::VcRedist)) << "the runtime VirtualBox had is kept";
        EXPECT_FALSE(M.Ran(TProgram::PowerOff)) << "no machine is stopped";
        if (C.NobodyThere) {
            EXPECT_FALSE(M.Ran(TProgram::Version)) << "nothing of VirtualBox's runs with the installer's rights";
        }
    }
}
