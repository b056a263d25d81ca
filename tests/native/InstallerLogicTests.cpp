/*
 * Checks the decisions behind the installer's wizard, its command lines, its disk space question
 * and its clean-up of pending deletes by passing plain values to functions and comparing what
 * comes back, mostly row by row from tables. The tests share no state and can run in any order.
 * Some results feed others: the space needed for an appliance goes into the free-space check and
 * the question's title, and the captions chosen for each page go into the check for clashing Alt
 * keys. Where a decision depends on reading and writing a stored list, the test supplies both
 * steps as callbacks.
 */
#include "AltKeys.h"
#include "InstallerLayout.h"
#include "RemovalLayout.h"
#include "StageRunner.h"
#include "WizardLogic.h"
#include "CommandLineOptions.h"
#include "StartUpSession.h"
#include "PendingDeletes.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

using namespace CorvelInstaller;

// The match is exact and case-sensitive. One or two dashes will do, but only the two-dash form may
// carry a value, and that value is ignored, so even an empty one counts. --debugger shows that a
// matching beginning is not enough.
TEST(DebugOption, Table)
{
    struct TCase {
        std::vector<std::wstring> Args;
        bool Debug;
    };
    const TCase Cases[] = {
        {{L"-debug"}, true},
        {{L"--debug"}, true},
        {{L"--debug="}, true},
        {{L"--debug=1"}, true},
        {{L"--debug=anything at all"}, true},
        {{L"other", L"--debug"}, true},
        {{}, false},
        {{L"-Debug"}, false},
        {{L"--DEBUG"}, false},
        {{L"/debug"}, false},
        {{L"debug"}, false},
        {{L"-debug=1"}, false},
        {{L"---debug"}, false},
        {{L"-"}, false},
        {{L"--debugger"}, false},
    };
    for (const auto& C : Cases) {
        std::string Shown;
        for (const auto& A : C.Args)
            Shown += std::string(A.begin(), A.end()) + " ";
        EXPECT_EQ(HasDebugOption(C.Args), C.Debug) << Shown;
    }
}

TEST(StatusLine, FormatsAndTheProgressBoundary)
{
    // Steps 0 to 14 are shown with their number. Anything outside that range turns into an error
    // line that drops the number, which is how a failure is reported with step -1. IsProgressStep
    // must keep the same two boundaries.
    EXPECT_EQ(StatusLine(5, L"Installing VirtualBox..."), L"Step 5 / 14 : Installing VirtualBox...");
    EXPECT_EQ(StatusLine(0, L"x"), L"Step 0 / 14 : x");
    EXPECT_EQ(StatusLine(14, L"Installation completed!"), L"Step 14 / 14 : Installation completed!");
    EXPECT_EQ(StatusLine(15, L"x"), L"Error : x");
    EXPECT_EQ(StatusLine(-1, L"VirtualBox installation failed."), L"Error : VirtualBox installation failed.");
    EXPECT_TRUE(IsProgressStep(0));
    EXPECT_TRUE(IsProgressStep(14));
    EXPECT_FALSE(IsProgressStep(15));
    EXPECT_FALSE(IsProgressStep(-1));
}

// The two-second pause after each status line; only tests ask for a shorter one.
TEST(StatusPause, TwentySlicesOf100MsUnlessTheVariableAsksForLess)
{
    // 20 slices of 100 ms make the two seconds. The variable gives the whole pause, which is
    // divided by the slices: 200 ms becomes 10 ms each. 20000 would give 1000 each and is held to
    // 100, so the variable can shorten the pause but not lengthen it.
    EXPECT_EQ(STATUS_PAUSE_SLICES, 20);
    EXPECT_EQ(StatusPauseSliceMs(std::nullopt), 100u);
    EXPECT_EQ(StatusPauseSliceMs(0), 0u);
    EXPECT_EQ(StatusPauseSliceMs(200), 10u);
    EXPECT_EQ(StatusPauseSliceMs(2000), 100u);
    EXPECT_EQ(StatusPauseSliceMs(20000), 100u) << "never longer than the product's pause";
}

TEST(FreeSpace, ThresholdIsMoreThan4294967295)
{
    // 4294967296 bytes is exactly 4 GiB, the smallest amount that passes; one byte less fails. The
    // negative value, used below for space that could not be measured, must fail too.
    EXPECT_TRUE(HasEnoughFreeSpace(4294967296LL));
    EXPECT_TRUE(HasEnoughFreeSpace(1LL << 40));
    EXPECT_FALSE(HasEnoughFreeSpace(4294967295LL));
    EXPECT_FALSE(HasEnoughFreeSpace(0));
    EXPECT_FALSE(HasEnoughFreeSpace(-1));
}

// An appliance beside the installer may be larger than 4 GiB: the room asked for grows with it,
// and the question names the larger figure.
TEST(FreeSpace, TheRoomNeededFollowsALargeAppliance)
{
    struct TCase {
        std::int64_t Appliance;
        std::int64_t Needed;
        const wchar_t* Title;
    };
    const std::int64_t GiB = 1LL << 30;
    // The room needed is the larger of 4 GiB and the appliance plus PAYLOAD_MARGIN. The third row
    // adds up to exactly 4 GiB and so leaves the figure alone. The title rounds up to whole GiB: 4
    // GiB plus the margin is asked for as 5GB, because naming 4GB would send the user to a folder
    // that is still too small.
    const TCase Cases[] = {
        {0, 4294967296LL, L"no free disk space for temp data! ( 4GB needed )"},
        {3 * GiB, 4294967296LL, L"no free disk space for temp data! ( 4GB needed )"},
        {4 * GiB - PAYLOAD_MARGIN, 4294967296LL, L"no free disk space for temp data! ( 4GB needed )"},
        {4 * GiB, 4 * GiB + PAYLOAD_MARGIN, L"no free disk space for temp data! ( 5GB needed )"},
        {9 * GiB, 9 * GiB + PAYLOAD_MARGIN, L"no free disk space for temp data! ( 10GB needed )"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(NeededFreeBytes(C.Appliance), C.Needed) << C.Appliance;
        EXPECT_EQ(SpaceQuestionTitle(C.Needed), C.Title) << C.Appliance;
        // Having exactly the needed amount is enough. With a second argument the check uses that
        // figure in place of the fixed 4 GiB.
        EXPECT_TRUE(HasEnoughFreeSpace(C.Needed, C.Needed));
        EXPECT_FALSE(HasEnoughFreeSpace(C.Needed - 1, C.Needed));
    }
}

TEST(FreeSpace, TheQuestionForTheDefaultAndForAPickedFolder)
{
    struct TCase {
        std::int64_t FreeBytes;
        bool Picked;
        TSpaceQuestion Question;
    };
    // Only the last two rows depend on who chose the folder. A measurement of -1 for the default
    // folder is treated as too little space, which offers a choice of folder; for a folder the
    // user has just picked, the same answer says that it cannot be measured.
    const TCase Cases[] = {
        {4294967296LL, false, TSpaceQuestion::None},
        {4294967296LL, true, TSpaceQuestion::None},
        {4294967295LL, false, TSpaceQuestion::TooLittleSpace},
        {4294967295LL, true, TSpaceQuestion::TooLittleSpace},
        {0, true, TSpaceQuestion::TooLittleSpace},
        {-1, false, TSpaceQuestion::TooLittleSpace},
        {-1, true, TSpaceQuestion::CannotMeasure},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(SpaceQuestionFor(C.FreeBytes, C.Picked), C.Question) << C.FreeBytes << " " << C.Picked;
    EXPECT_EQ(SpaceQuestionText(TSpaceQuestion::TooLittleSpace), L"do you wish to select directory?");
    // 6 GiB free would pass the 4 GiB minimum, but the appliance of the same size also needs its
    // margin. Without the third argument this row would ask nothing.
    EXPECT_EQ(SpaceQuestionFor(6LL << 30, false, NeededFreeBytes(6LL << 30)), TSpaceQuestion::TooLittleSpace);
    EXPECT_NE(SpaceQuestionText(TSpaceQuestion::CannotMeasure).find(L"cannot be measured"), std::wstring::npos);
}

TEST(PageState, Table)
{
    struct TExpect {
        TPage Page;
        bool Ticked, Debug;
        // An empty optional means the page gives no value for that property, which differs from
        // false. A plain bool would lose the difference between disabling a button and saying
        // nothing about it.
        std::optional<bool> BackEnabled, BackVisible, NextEnabled, NextVisible, CancelEnabled;
        std::optional<std::wstring> NextCaption, CancelCaption;
        bool Runs, LogMoves;
    };
    const auto N = std::nullopt;
    // On the licence page Next is enabled by the tick alone. Its caption becomes Execute on the
    // Hyper-V page, the last one before the work starts, and only the installation page runs it.
    // The completion page hides Back and Next and turns Cancel into Finish; there the debug option
    // alone decides whether the log is shown.
    const TExpect Cases[] = {
        {TPage::License, false, false, N, N, false, N, true, L"&Next >", N, false, false},
        {TPage::License, true, false, N, N, true, N, true, L"&Next >", N, false, false},
        {TPage::Configuration, true, false, true, N, true, N, true, L"&Next >", N, false, false},
        {TPage::HyperV, true, false, true, N, true, N, true, L"&Execute", N, false, false},
        {TPage::Installation, true, false, N, N, N, N, N, L"&Execute", N, true, false},
        {TPage::Complete, true, false, N, false, N, false, true, N, L"Finish", false, false},
        {TPage::Complete, true, true, N, false, N, false, true, N, L"Finish", false, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(static_cast<int>(C.Page));
        const TPageState S = PageStateFor(C.Page, C.Ticked, C.Debug);
        EXPECT_EQ(S.Back.Enabled, C.BackEnabled);
        EXPECT_EQ(S.Back.Visible, C.BackVisible);
        EXPECT_EQ(S.Back.Caption, std::nullopt);
        EXPECT_EQ(S.Next.Enabled, C.NextEnabled);
        EXPECT_EQ(S.Next.Visible, C.NextVisible);
        EXPECT_EQ(S.Next.Caption, C.NextCaption);
        EXPECT_EQ(S.Cancel.Enabled, C.CancelEnabled);
        EXPECT_EQ(S.Cancel.Caption, C.CancelCaption);
        EXPECT_EQ(S.RunsInstallation, C.Runs);
        EXPECT_EQ(S.ShowsLogOnCompletion, C.LogMoves);
    }
}

TEST(CloseRules, InOrder)
{
    // The completion page is tested first and closes whatever the flag says. During the
    // installation the flag decides between asking and refusing, so swapping the two rules would
    // matter only for the page that must always close.
    EXPECT_EQ(CloseDecisionFor(TPage::Complete, true), TCloseDecision::Close);
    EXPECT_EQ(CloseDecisionFor(TPage::Complete, false), TCloseDecision::Close);
    EXPECT_EQ(CloseDecisionFor(TPage::Installation, false), TCloseDecision::Refuse);
    EXPECT_EQ(CloseDecisionFor(TPage::Installation, true), TCloseDecision::Ask);
    for (TPage P : {TPage::License, TPage::Configuration, TPage::HyperV})
        EXPECT_EQ(CloseDecisionFor(P, true), TCloseDecision::Ask);
}

// The completion page offers to start the starter only where it is installed and someone is at
// the desktop to start it for; a restart only when one is due and /norestart was not given.
TEST(CompletionOffer, FollowsTheStarterThePersonAndTheRestart)
{
    const std::wstring Starter = L"C:\\Program Files\\CorvelStarter\\CorvelStarter.exe";
    // Members not named here keep their defaults, so each set of facts states only what sets it
    // apart. OtherPerson differs in the account alone, to show that a different desktop user still
    // gets the offer.
    const TDesktopFacts Person{.ShellFound = true, .SameAccount = true, .UserName = L"PC\\me"};
    const TDesktopFacts OtherPerson{.ShellFound = true, .SameAccount = false, .UserName = L"PC\\student"};
    const TDesktopFacts System{.RunsAsSystem = true, .InSessionZero = true};
    const TDesktopFacts ElevatedShell{.ShellRefused = L"runs elevated"};
    struct TCase {
        const char* What;
        std::wstring Installed;
        TDesktopFacts Desktop;
        bool Reboot, NoRestart;
        bool StartStarter, RestartChoice;
    };
    // The two offers are independent. The starter needs an installed path and a usable desktop
    // shell, and a due restart does not take it away. The restart choice needs a restart that is
    // due and no /norestart, so the last two rows differ in that option only.
    const TCase Cases[] = {
        {"an administrator for themself", Starter, Person, false, false, true, false},
        {"for a standard user", Starter, OtherPerson, false, false, true, false},
        {"no starter (minimal)", L"", Person, false, false, false, false},
        {"a deployment tool as SYSTEM", Starter, System, false, false, false, false},
        {"a shell that runs elevated", Starter, ElevatedShell, false, false, false, false},
        {"a restart is due", Starter, Person, true, false, true, true},
        {"a restart is due, /norestart", Starter, Person, true, true, true, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        const TCompletionOffer Offer = CompletionOfferFor(C.Installed, C.Desktop, C.Reboot, C.NoRestart);
        EXPECT_EQ(Offer.StartStarter, C.StartStarter);
        EXPECT_EQ(Offer.RestartChoice, C.RestartChoice);
    }
}

TEST(StoredLayout, EveryControlOnceWithItsNameAndFitsItsPage)
{
    const auto& L = InstallerLayout();
    EXPECT_EQ(L.Pages.size(), static_cast<std::size_t>(PAGE_COUNT));
    // Pages and controls share one set of identifiers across the whole wizard, so the same number
    // on two different pages fails as well, even though those pages are not shown together.
    std::set<int> Ids;
    std::set<std::wstring> Names;
    for (const auto& Page : L.Pages) {
        EXPECT_TRUE(Ids.insert(Page.Id).second);
        for (const auto& C : Page.Controls) {
            EXPECT_TRUE(Ids.insert(C.Id).second) << C.Id;
            EXPECT_TRUE(Names.insert(C.Name).second);
            EXPECT_GT(C.Id, 2) << "clashes with IDOK/IDCANCEL";
        }
    }
    // Frame: banner, pages and buttons inside the client area with their margins.
    EXPECT_EQ(L.Banner.Height, 166);
    // These sums tie the frame together from top to bottom: 166 for the banner plus 10 puts the
    // pages at 176, and 10 more separates pages, button panel and window edge. Changing one height
    // means moving everything below it.
    EXPECT_EQ(L.PageControl.Top, L.Banner.Height + 10);
    EXPECT_EQ(L.PanelControl.Top + L.PanelControl.Height + 10, L.Frame.ClientHeight);
    EXPECT_EQ(L.PageControl.Top + L.PageControl.Height + 10, L.PanelControl.Top);
    const auto& Cancel = L.Buttons.back();
    // Button positions are relative to the panel, so the last button's right edge equals the
    // panel's width.
    EXPECT_EQ(Cancel.Bounds.Left + Cancel.Bounds.Width, L.PanelControl.Width);
    EXPECT_EQ(Cancel.Bounds.Left - (L.Buttons[1].Bounds.Left + L.Buttons[1].Bounds.Width), 40);
    EXPECT_EQ(HyperVLinkAddresses().size(), 5u);
    for (const auto& A : HyperVLinkAddresses())
        EXPECT_EQ(A.rfind(L"https://", 0), 0u);
}

// The wizard's button row: at the designed places while the captions fit, and a caption that
// needs more (a large text size) widens its button leftwards, the gaps kept.
TEST(StoredLayout, TheButtonRowGrowsLeftwardsWithItsCaptions)
{
    const auto& Buttons = InstallerLayout().Buttons;
    using P = std::vector<TButtonPlace>;
    // Each pair is a left edge and a width. Captions of 40 fit the designed 75, so nothing moves:
    // the last button ends at 547 + 75 = 622, the panel's width, with 40 between it and the one
    // before.
    EXPECT_EQ(PlaceButtonRow(Buttons, {40, 40, 40}, 622, 96), (P{{357, 75}, {432, 75}, {547, 75}}));
    // At 144 DPI everything grows by half: 75 becomes 112.5, rounded to 113, and the gap of 40
    // becomes 60. No measured captions means the designed widths are used.
    EXPECT_EQ(PlaceButtonRow(Buttons, {}, 933, 144), (P{{534, 113}, {647, 113}, {820, 113}}));
    // Worked from the right edge: 622 - 100 = 522, less the gap of 40 and 150 gives 332, less 90
    // gives 242. The right edge stays put, so wide captions cannot push a button out of the panel.
    EXPECT_EQ(PlaceButtonRow(Buttons, {90, 150, 100}, 622, 96), (P{{242, 90}, {332, 150}, {522, 100}}));
}

// Every button, box and radio of the wizard and of the removal window has its Alt key, once in
// its window, whatever page or caption it shows; Cancel and Finish are Esc.
TEST(StoredLayout, EveryKeyedControlHasItsOwnAltKey)
{
    const auto& L = InstallerLayout();
    std::vector<std::wstring> Wizard;
    for (const auto& Page : L.Pages)
        for (const auto& Caption : KeyedCaptions(Page.Controls))
            Wizard.push_back(Caption);
    for (const auto& B : L.Buttons)
        Wizard.push_back(B.Row.Text);
    // The captions the pages give Next and Cancel, once each.
    for (int Page = 0; Page < PAGE_COUNT; ++Page) {
        const TPageState State = PageStateFor(static_cast<TPage>(Page), true, false);
        // Pages repeat captions, such as Next on several of them. Added twice, the same button
        // would look like two controls competing for one key, so a caption already in the list is
        // skipped.
        for (const auto& Change : {State.Next, State.Cancel})
            if (Change.Caption && std::find(Wizard.begin(), Wizard.end(), *Change.Caption) == Wizard.end())
                Wizard.push_back(*Change.Caption);
    }
    ExpectOneAltKeyEach("the wizard", Wizard);

    auto Removal = KeyedCaptions(RemovalFormLayout().Controls);
    // Close is not among the layout's controls, so it is added by hand to take part in the same
    // check.
    Removal.push_back(L"Close");
    ExpectOneAltKeyEach("the removal window", Removal);
    // The size becomes part of the caption while the program runs, so the key is checked on the
    // finished text and not only on the layout's.
    EXPECT_EQ(CorvelWindowKit::MnemonicOf(DeleteMachinesCaption(L"12.5 GB")), L'D') << "with the machines' size too";
}

#include "InstallationPlan.h"

// Programs start by their full path, without a shell; only the scripts need cmd.exe, which then
// runs without the user's AutoRun and without delayed expansion.
TEST(InstallationPlan, OnlyTheScriptsGoThroughCmd)
{
    const std::wstring U = L"C:\\w\\";
    // The path must come first and in quotes. Unquoted, a folder name with a space would leave
    // Windows to guess where the program's name ends.
    for (const auto& Line : {VcRedistCommand(U), VirtualBoxInstallerCommand(U)})
        EXPECT_EQ(Line.rfind(L"\"C:\\w\\", 0), 0u) << std::string(Line.begin(), Line.end());
    for (const auto& Line : {HyperVScriptCommand(U, L"x.bat"), HyperVScriptCommand(U, L"y.bat")})
        EXPECT_EQ(Line.rfind(L"cmd.exe /d /v:off /c ", 0), 0u) << std::string(Line.begin(), Line.end());
}

TEST(WorkingFolder, CmdSpecialCharactersInAPath)
{
    // HyperVScriptCommand puts the folder's path into a cmd.exe line, where these characters can
    // have a meaning of their own; a percent sign is expanded even between quotes. Spaces,
    // parentheses and letters outside ASCII pass, as they do no harm inside the quotes.
    EXPECT_TRUE(HasCmdSpecialCharacter(L"C:\\A&B\\"));
    EXPECT_TRUE(HasCmdSpecialCharacter(L"C:\\100%\\"));
    EXPECT_TRUE(HasCmdSpecialCharacter(L"C:\\Hi!\\"));
    EXPECT_TRUE(HasCmdSpecialCharacter(L"C:\\a^b"));
    EXPECT_FALSE(HasCmdSpecialCharacter(L"C:\\Users\\Zoë (work)\\AppData\\Local\\"));
}

TEST(InstallationPlan, CommandLines)
{
    const std::wstring U = L"C:\\Users\\me\\AppData\\Local\\CorvelInstaller\\";
    const std::wstring M = L"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe";
    EXPECT_EQ(VcRedistCommand(U),
              L"\"C:\\Users\\me\\AppData\\Local\\CorvelInstaller\\vcredist.exe\" /install /quiet /norestart");
    // The option keeps the VirtualBox installer from restarting the computer by itself while steps
    // of this installation are still to come.
    EXPECT_EQ(VirtualBoxInstallerCommand(U),
              L"\"C:\\Users\\me\\AppData\\Local\\CorvelInstaller\\vbox.exe\" --silent --ignore-reboot");
    EXPECT_EQ(ListVmsCommand(M), L"\"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe\" list vms");
    // The appliance holds two virtual systems, and VBoxManage takes the licence acceptance for
    // each one separately, so --eula accept follows both --vsys 0 and --vsys 1.
    EXPECT_EQ(ImportCommand(M, U + L"corvel.ova"), L"\"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe\" import "
                                                   L"\"C:\\Users\\me\\AppData\\Local\\CorvelInstaller\\corvel.ova\" "
                                                   L"--vsys 0 --eula accept --vsys 1 --eula accept");
    // ARPSYSTEMCOMPONENT=1 keeps the package out of Windows' list of installed programs.
    EXPECT_EQ(StarterPackageCommand(U),
              L"msiexec /i \"C:\\Users\\me\\AppData\\Local\\CorvelInstaller\\CorvelStarter.msi\" ARPSYSTEMCOMPONENT=1");
    // The doubled quotes are needed. With more than two quotes after /c, cmd.exe removes the first
    // and the last one, which leaves a single pair around the path; /q stands behind them and
    // reaches the script as its argument.
    EXPECT_EQ(HyperVScriptCommand(U, L"DisableHyperV.bat"),
              L"cmd.exe /d /v:off /c \"\"C:\\Users\\me\\AppData\\Local\\CorvelInstaller\\DisableHyperV.bat\"\" /q");
}

TEST(InstallationPlan, OnlyAWholeQuotedNameAtTheStartOfALineCounts)
{
    struct TCase {
        std::wstring List;
        bool Found;
    };
    // A machine counts when a line begins with a quote, the exact name and the closing quote. The
    // closing quote keeps -old and -backup copies from matching, and the start of the line keeps
    // out error messages that mention the name. Case matters, either machine is enough, and the
    // last line needs no line end.
    const TCase Cases[] = {
        {L"", false},
        {L"\"Corvel-Gateway-Xfce\" {1}\n", true},
        {L"\"Corvel-Workstation-Xfce\" {2}\r\n", true},
        {L"\"Corvel-Gateway-Xfce-old\" {3}\n", false},
        {L"\"Corvel-Gateway-Xfce-backup\" {3}\r\n\"Corvel-Workstation-Xfce\" {4}\r\n", true},
        {L"\"Other\" {1}\n\"Corvel-Workstation-Xfce\" {2}", true},
        {L"\"My Corvel-Gateway-Xfce\" {5}\n", false},
        {L"Corvel-Gateway-Xfce {6}\n", false},
        {L"VBoxManage: error: \"Corvel-Gateway-Xfce\" is locked\n", false},
        {L"\"corvel-gateway-xfce\" {4}\n\"CORVEL-WORKSTATION-XFCE\" {5}\n", false},
        {L"\"Corvel-Gateway-LXQt\" {6}\n", false},
        {L"VBoxManage: error: something\n", false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ListsCorvelMachine(C.List), C.Found) << std::string(C.List.begin(), C.List.end());
}

TEST(InstallationPlan, RuntimeInstallerCodesThatMeanSuccess)
{
    // Besides 0, Windows Installer's 1638 says that another version is already there, and 3010
    // that the installation worked but needs a restart. Neither may stop the installation. 3011
    // below shows that codes are compared one by one, not as a range.
    EXPECT_TRUE(VcRedistSuccess(0));
    EXPECT_TRUE(VcRedistSuccess(1638));
    EXPECT_TRUE(VcRedistSuccess(3010));
    for (std::uint32_t Code : {1u, 1602u, 1603u, 3011u, 0xC0000005u})
        EXPECT_FALSE(VcRedistSuccess(Code)) << Code;
}

TEST(InstallationPlan, HyperVChoice)
{
    // An empty result means that no script runs. The first argument wins over the second, so Do
    // Nothing holds even when Disable is set too.
    EXPECT_FALSE(HyperVScriptFor(true, false));
    EXPECT_FALSE(HyperVScriptFor(true, true)) << "Do Nothing is tested first";
    const auto Disable = HyperVScriptFor(false, true);
    ASSERT_TRUE(Disable);
    // The resource and the file name must stay a pair: the same File is what HyperVScriptCommand
    // expects as its script name.
    EXPECT_EQ(Disable->Resource, L"DISABLEHYPERV");
    EXPECT_EQ(Disable->File, L"DisableHyperV.bat");
    EXPECT_EQ(Disable->Type, L"Hyper-V disable");
    const auto Undo = HyperVScriptFor(false, false);
    ASSERT_TRUE(Undo);
    EXPECT_EQ(Undo->Resource, L"UNDODISABLEHYPERV");
    EXPECT_EQ(Undo->File, L"UndoDisableHyperV.bat");
    EXPECT_EQ(Undo->Type, L"Hyper-V undo-disable");
}

TEST(WorkingFolder, ItsSecurityKeepsUnelevatedProgramsOut)
{
    const std::wstring Sddl = WorkingFolderSecurity(L"S-1-5-21-1-2-3-1001");
    EXPECT_EQ(Sddl.rfind(L"O:BA", 0), 0u) << "owned by Administrators, not by the user who could change the list";
    EXPECT_NE(Sddl.find(L"D:PAI"), std::wstring::npos) << "protected: nothing inherited from the profile";
    // OICI passes the entry on to files and subfolders, so what is unpacked later gets the same
    // rights. Administrators and SYSTEM have full access; with inheritance blocked, leaving either
    // out would give it no entry at all.
    EXPECT_NE(Sddl.find(L"(A;OICI;FA;;;BA)"), std::wstring::npos);
    EXPECT_NE(Sddl.find(L"(A;OICI;FA;;;SY)"), std::wstring::npos);
    // The user may read and run, never write: 0x1200A9 is FILE_GENERIC_READ | FILE_GENERIC_EXECUTE.
    EXPECT_NE(Sddl.find(L"(A;OICI;0x1200a9;;;S-1-5-21-1-2-3-1001)"), std::wstring::npos);
    // WD is the short form for Everyone in this notation. The user's identifier holds no such
    // letters, so a plain search of the text is enough.
    EXPECT_EQ(Sddl.find(L"WD"), std::wstring::npos) << "nobody else";
}

// Windows' list of renames at the next start, as the registry holds it: pairs of a source and a
// target, an empty target deleting. Only deletes in Corvel's folder are cancelled; every other
// string of the value stays as it stood, however another program wrote it.
TEST(PendingDeletes, OnlyDeletesInCorvelsFolderAreCancelledAndTheRestStaysAsItWas)
{
    using namespace std::string_literals;
    const std::wstring Corvel = L"C:\\Program Files\\Corvel\\";
    // The s suffix is needed on these strings: it keeps the embedded NULs, where a plain literal
    // would end at the first one. Each entry is a source, a NUL, a target and a NUL, so two NULs
    // in a row mean an empty target, a delete.
    const std::wstring Own = L"\\??\\C:\\Program Files\\Corvel\\CorvelUninstall.exe\0\0"s;
    // The folder itself, in other letter case and without its closing backslash, must also match,
    // or Windows would still remove it at the next start.
    const std::wstring OwnFolder = L"\\??\\c:\\program files\\corvel\0\0"s;
    const std::wstring Rename = L"\\??\\C:\\Temp\\a.tmp\0!\\??\\C:\\Temp\\b.tmp\0"s;
    // Shares its beginning with Corvel's folder up to the digit, so comparing without the
    // backslash would wrongly cancel it.
    const std::wstring Other = L"\\??\\C:\\Program Files\\Corvel2\\x.exe\0\0"s; // another folder
    // The source lies in Corvel's folder, but it has a target, so this is a rename and stays.
    const std::wstring OwnRenamed = L"\\??\\C:\\Program Files\\Corvel\\Appliance\\corvel.ova\0\\??\\C:\\Keep\\x\0"s;
    struct TCase {
        const char* Name;
        std::wstring Value;
        std::size_t Cancelled;
        // Empty when nothing is left, meaning the value itself should go instead of being written
        // back as an empty list.
        std::optional<std::wstring> Kept;
    };
    // In the first row Own and OwnFolder disappear, which makes 2, and the other three entries
    // keep their order and the final NUL. Where a value came without that NUL, none is added:
    // Other followed by Own leaves just Other.
    const TCase Cases[] = {
        {"deletes, renames and another folder", Own + Rename + OwnFolder + Other + OwnRenamed + L"\0"s, 2,
         Rename + Other + OwnRenamed + L"\0"s},
        {"nothing of Corvel's", Rename + Other + L"\0"s, 0, Rename + Other + L"\0"s},
        {"only Corvel's: the value goes", Own + OwnFolder + L"\0"s, 2, std::nullopt},
        {"no final terminator", Other + Own, 1, Other},
        // An empty source is no terminator here: what follows it is another program's and stays.
        {"an early empty source", Own + L"\0\0"s + Other + Own + L"\0"s, 2, L"\0\0"s + Other + L"\0"s},
        {"an empty source with a target", L"\0\\??\\C:\\x\0"s + Own + L"\0"s, 1, L"\0\\??\\C:\\x\0\0"s},
        // A last source without its target is no delete: it is written back as it stood.
        {"an odd tail", Own + L"\\??\\C:\\Program Files\\Corvel\\y.exe"s, 1,
         L"\\??\\C:\\Program Files\\Corvel\\y.exe"s},
        {"an odd tail ended by its NUL", Other + L"\\??\\C:\\Temp\\z\0"s, 0, Other + L"\\??\\C:\\Temp\\z\0"s},
        {"a delete whose target is the odd one", Rename + L"\\??\\C:\\Program Files\\Corvel\0"s, 0,
         Rename + L"\\??\\C:\\Program Files\\Corvel\0"s},
        {"empty", L""s, 0, std::nullopt},
    };
    for (const auto& C : Cases) {
        const TPendingRewrite R = CancelDeletesUnder(C.Value, Corvel);
        EXPECT_EQ(R.Cancelled, C.Cancelled) << C.Name;
        EXPECT_EQ(R.Text, C.Kept) << C.Name;
    }
}

// The list is read again before it is written: an entry another program added meanwhile is never
// written over, nor is a list that cannot be read or written.
TEST(PendingDeletes, AListChangedMeanwhileIsNotWrittenOver)
{
    using namespace std::string_literals;
    const std::wstring Corvel = L"C:\\Program Files\\Corvel\\";
    // Two deletes and the closing NUL. Once Corvel's is cancelled the other remains with three
    // NULs: the end of its source, its empty target and the end of the list.
    const std::wstring Value = L"\\??\\C:\\Program Files\\Corvel\\CorvelUninstall.exe\0\0\\??\\C:\\T\\x\0\0\0"s;
    struct TCase {
        const char* Name;
        // Two kinds of nothing have to be kept apart: an empty optional is a read that failed,
        // while a default TPendingValue is a successful read that found no value. The first gives
        // no answer, the second gives 0 cancelled.
        std::vector<std::optional<TPendingValue>> Reads; // one answer for each read, in turn
        bool Writes;
        std::optional<std::size_t> Answer;
        std::vector<std::optional<std::wstring>> Written;
    };
    const std::optional<TPendingValue> Same = TPendingValue{true, Value};
    // The number of reads is part of each expectation. With nothing to cancel, one read settles it
    // and no write follows. Otherwise a second read must equal the first before anything is
    // written, and any difference, even the value being gone, ends without an answer. A failed
    // write also gives none, though the attempt is recorded.
    const TCase Cases[] = {
        {"unchanged", {Same, Same}, true, 1, {L"\\??\\C:\\T\\x\0\0\0"s}},
        {"another program added an entry",
         {Same, TPendingValue{true, Value + L"\\??\\D:\\y\0\0"s}},
         true,
         std::nullopt,
         {}},
        {"another program removed the value", {Same, TPendingValue{}}, true, std::nullopt, {}},
        {"unreadable the second time", {Same, std::nullopt}, true, std::nullopt, {}},
        {"unreadable", {std::nullopt}, true, std::nullopt, {}},
        {"no value", {TPendingValue{}}, true, 0, {}},
        {"nothing to cancel", {TPendingValue{true, L"\\??\\C:\\T\\x\0\0\0"s}}, true, 0, {}},
        {"the write fails", {Same, Same}, false, std::nullopt, {L"\\??\\C:\\T\\x\0\0\0"s}},
    };
    for (const auto& C : Cases) {
        std::size_t Next = 0;
        std::vector<std::optional<std::wstring>> Written;
        const auto Answer = CancelPendingDeletes(
            [&]() -> std::optional<TPendingValue> {
                EXPECT_LT(Next, C.Reads.size()) << C.Name << ": read once more than expected";
                // Past the prepared answers this reports a failed read, so one read too many fails
                // the check above without indexing outside the vector.
                return Next < C.Reads.size() ? C.Reads[Next++] : std::nullopt;
            },
            [&](const std::optional<std::wstring>& Text) {
                // Recorded before the result is returned, so a write that fails still shows what
                // it tried to store. An empty Written list therefore proves that no write was
                // attempted.
                Written.push_back(Text);
                return C.Writes;
            },
            Corvel);
        EXPECT_EQ(Answer, C.Answer) << C.Name;
        EXPECT_EQ(Written, C.Written) << C.Name;
    }
}
