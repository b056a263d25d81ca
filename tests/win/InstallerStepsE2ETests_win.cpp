// Whole installation runs of CorvelInstaller.exe under Wine with the stand-ins it carries: the
// proof that the window, the engine and the real programs are wired together. What each choice
// and each state of the machine makes the steps do is decided, and tested, in the engine.
#include "InstallerStepsSupport_win.h"

using namespace WinTest;
using CorvelUtils::TStringList;

TEST_F(InstallerSteps, FullInstallationWithDisableOnAMachineWithoutVirtualBox)
{
    RemoveVirtualBox();
    UninstallStarter();
    TInstaller I(L"CorvelSteps-Full", L"--debug");
    const TRunResult R = RunInstallation(I, IdRadioButtonConfigFull, IdRadioButtonHyperVDisable);
    ASSERT_TRUE(R.Completed);
    EXPECT_EQ(StatusLines(R.Log), FULL_STATUS);
    EXPECT_EQ(FirstOf(JournalOf(*Journal, "vcredist")), "args /install /quiet /norestart");
    EXPECT_EQ(FirstOf(JournalOf(*Journal, "vbox-installer")), "args --silent --ignore-reboot");
    const auto VBoxManage = JournalOf(*Journal, "VBoxManage");
    // The machine folder comes from the user's VirtualBox settings, not from VBoxManage.
    ASSERT_GE(VBoxManage.size(), 2u);
    EXPECT_EQ(VBoxManage[0], "args list vms");
    EXPECT_EQ(VBoxManage[1], "args import \"" + CorvelUtils::WideToUtf8(I.WorkingFolder) +
                                 "\\corvel.ova\" --vsys 0 --eula accept --vsys 1 --eula accept");
    EXPECT_TRUE(
        HasLine(R.Log, L"Execute: msiexec /i \"" + I.WorkingFolder + L"\\CorvelStarter.msi\" ARPSYSTEMCOMPONENT=1"));
    EXPECT_TRUE(FileExists(STARTER_EXE));
    EXPECT_TRUE(
        HasLine(R.Log, L"Execute: cmd.exe /d /v:off /c \"\"" + I.WorkingFolder + L"\\DisableHyperV.bat\"\" /q"));
    // Wine's ver is not Windows 10's: the unchanged script stops at its version check.
    EXPECT_TRUE(LogMentions(R.Log, L"This system is not running Windows 10 or higher."));
    EXPECT_TRUE(HasLine(R.Log, L"Info: the VC++ Redistributable installer ended with exit code 0: installed."));
    // VBoxManage ran with the token of the desktop's shell (the stand-in's, under Wine): the
    // machines are the signed-in user's.
    EXPECT_TRUE(LogMentions(R.Log, L"Info: Corvel's virtual machines are imported for "));
    EXPECT_TRUE(LogMentions(R.Log, L", who runs the installer."));
    // The appliance copied out of the installer is the one appended to it.
    EXPECT_EQ(ReadBytes(I.WorkingFolder + L"\\corvel.ova"), ReadBytes(OwnFolder() + L"appended.ova"));
    for (const wchar_t* Left :
         {L"vcredist.exe", L"vbox.exe", L"corvel.ova", L"CorvelStarter.msi", L"DisableHyperV.bat"})
        EXPECT_TRUE(FileExists(I.WorkingFolder + L"\\" + Left)) << CorvelUtils::WideToUtf8(Left);
    DeleteTree(I.WorkingFolder);
}

TEST_F(InstallerSteps, MinimalInstallationSkipsTheStarter)
{
    InstallVirtualBox("");
    TInstaller I(L"CorvelSteps-Minimal");
    const TRunResult R = RunInstallation(I, IdRadioButtonConfigMinimal, IdRadioButtonHyperVDisable);
    ASSERT_TRUE(R.Completed);
    EXPECT_EQ(StepNumbers(R.Log), (std::vector<int>{1, 6, 7, 8, 12, 13, 14}));
}

// A VirtualBox too old for Corvel's machines gets the carried one installed over it (steps 4 and
// 5); one as new as the carried is kept. Both versions and the decision are in the log.
TEST_F(InstallerSteps, AnOldVirtualBoxIsUpdatedAndANewOneKept)
{
    struct TCase {
        const wchar_t* Version;
        std::vector<int> Steps;
        const char* Line;
    };
    const TCase Cases[] = {
        {L"6.1.50r161033",
         {1, 4, 5, 6, 7, 8, 14},
         "Info: VirtualBox 6.1.50 is older than 7.1, which Corvel's machines need: the carried VirtualBox 7.1.4 is "
         "installed over it."},
        {L"7.2.0r170000",
         {1, 6, 7, 8, 14},
         "Info: VirtualBox 7.2.0 is installed; Corvel's machines need 7.1 or newer, so it is kept (the installer never "
         "installs its older VirtualBox 7.1.4 over a newer one)."},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(CorvelUtils::WideToUtf8(C.Version));
        InstallVirtualBox("");
        const TStandinSetting Version(L"VBOXMANAGE_VERSION", C.Version);
        const std::size_t Before = JournalOf(*Journal, "vbox-installer").size();
        TUnattended Q(L"CorvelOldVirtualBox", L"/quiet /acceptlicense /type=minimal");
        EXPECT_EQ(Q.Program->WaitForExit(120000), 0);
        std::vector<int> Steps;
        for (const auto& Line : Q.StatusLines())
            Steps.push_back(Line.rfind("Step ", 0) == 0 ? std::stoi(Line.substr(5)) : -1);
        EXPECT_EQ(Steps, C.Steps);
        EXPECT_TRUE(Has(Q.LogLines(), C.Line));
        EXPECT_EQ(JournalOf(*Journal, "vbox-installer").size() > Before, C.Steps[1] == 4);
    }
}

// Execute pressed while a choice of the Hyper-V page had the focus: during the run, when Back,
// Execute and Cancel wait, "Show installation details" has it, and Space typed shows the details;
// Alt+S hides and shows them too. A screen reader names the details and the bar by their labels,
// the details' name the same through the run, and hears of each new step of the status line.
// The run is held in its first step by a VBoxManage that does not answer yet.
TEST_F(InstallerSteps, DuringTheRunTheDetailsBoxHasTheFocus)
{
    InstallVirtualBox("");
    const std::wstring Gate = L"C:\\corvel-tests\\run-focus-gate";
    DeleteFileW(Gate.c_str());
    const TStandinSetting Held(L"VBOXMANAGE_GATE", Gate.c_str());
    TInstaller I(L"CorvelSteps-RunFocus");
    ASSERT_NE(I.Form, nullptr);
    I.GoToHyperVPage(IdRadioButtonConfigMinimal, IdRadioButtonHyperVDoNothing);
    SetForegroundWindow(I.Form);
    ClickAsPerson(I.C(IdRadioButtonHyperVDoNothing));
    ASSERT_TRUE(WaitUntil([&] { return FocusedControl(I.Form) == I.C(IdRadioButtonHyperVDoNothing); }, 5000));
    TWinEvents LiveChanges(I.Program->ProcessId(), 0x8019 /* EVENT_OBJECT_LIVEREGIONCHANGED */);
    ASSERT_TRUE(LiveChanges.Hooked());
    TypeKey(VK_RETURN); // Enter presses Execute
    ASSERT_TRUE(WaitUntil([&] { return I.OnPage(IdTabSheetInstallation); }));
    EXPECT_TRUE(WaitUntil([&] { return FocusedControl(I.Form) == I.C(IdCheckBoxOutput); }, 5000))
        << "the focus on a visible, enabled control";
    EXPECT_FALSE(Enabled(I.C(IdButtonCancel)));
    TypeKey(VK_SPACE);
    EXPECT_TRUE(WaitUntil([&] { return Visible(I.C(IdMemoOutput)); }, 5000));
    TypeKey('S', false, true);
    EXPECT_TRUE(WaitUntil([&] { return !Visible(I.C(IdMemoOutput)); }, 5000)) << "Alt+S hides the details";
    TypeKey('S', false, true);
    EXPECT_TRUE(WaitUntil([&] { return Visible(I.C(IdMemoOutput)); }, 5000)) << "and shows them again";
    const std::wstring DetailsName = NameByWindowsRule(I.C(IdMemoOutput));
    EXPECT_EQ(DetailsName, L"Installation details");
    EXPECT_EQ(NameByWindowsRule(I.C(IdProgressBar)), L"Installation Progress");
    EXPECT_TRUE(WaitUntil([&] { return LiveChanges.CountFor(I.C(IdPanelStatus)) >= 1; }, 5000))
        << "the first step is told to a screen reader";
    WriteBytes(Gate, "");
    EXPECT_TRUE(WaitUntil([&] { return I.Completed(); }, 120000));
    EXPECT_EQ(NameByWindowsRule(I.C(IdMemoOutput)), DetailsName);
    EXPECT_GE(LiveChanges.CountFor(I.C(IdPanelStatus)), 2) << "and each step after it";
    Click(I.C(IdButtonCancel));
    EXPECT_EQ(I.Program->WaitForExit(), 0);
    DeleteFileW(Gate.c_str());
}

TEST_F(InstallerSteps, NoInstallationWithReEnableRunsOnlyTheScript)
{
    TInstaller I(L"CorvelSteps-ReEnable");
    const TRunResult R = RunInstallation(I, IdRadioButtonConfigNone, IdRadioButtonHyperVReEnable);
    ASSERT_TRUE(R.Completed);
    EXPECT_EQ(StatusLines(R.Log), (std::vector<std::wstring>{L"Step 12 / 14 : Unpacking Hyper-V undo-disable script.",
                                                             L"Step 13 / 14 : Running Hyper-V undo-disable script.",
                                                             L"Step 14 / 14 : Installation completed!"}));
    EXPECT_TRUE(LogMentions(R.Log, L"UndoDisableHyperV.bat\"\" /q"));
}

TEST_F(InstallerSteps, VirtualBoxInstallerFailure)
{
    RemoveVirtualBox();
    TStandinSetting Exit(L"VBOX_EXIT", L"1603");
    TInstaller I(L"CorvelSteps-VBoxFails");
    const TRunResult R = RunInstallation(I, IdRadioButtonConfigFull, IdRadioButtonHyperVDisable);
    EXPECT_FALSE(R.Completed);
    EXPECT_EQ(StatusLines(R.Log).back(), L"Error : VirtualBox installation failed.");
    EXPECT_EQ(R.Progress, 500);
    EXPECT_TRUE(R.CancelEnabled);
    EXPECT_FALSE(R.BackEnabled);
    EXPECT_FALSE(R.NextEnabled);
    EXPECT_FALSE(LogMentions(R.Log, L"Step 9 /")) << "no later step runs";
    // After a failure the page shows where the log file is, for support.
    ASSERT_EQ(R.LogFileShown.rfind(L"Log file: ", 0), 0u);
    EXPECT_NE(ReadBytes(R.LogFileShown.substr(10)).find("Error : VirtualBox installation failed.\r\n"),
              std::string::npos);
}

// Copies of a program that only notes that it ran ("vboxmanage: args ..." in the journal), put
// where an unelevated user could put them: a folder of drive C that the drive search would
// find, the installer's current folder, and a folder on its PATH.
TEST_F(InstallerSteps, APlantedVBoxManageIsNeverRun)
{
    RemoveVirtualBox();
    const std::wstring Planted = OwnFolder() + L"corvel_tool_standin.exe";
    const std::wstring DriveFolder = FreshFolder(L"vboxmanage-standin");
    const std::wstring PathFolder = FreshFolder(L"on-the-path");
    const std::wstring CurrentFolder = L"C:\\corvel-tests\\e2e\\";
    for (const auto& Folder : {DriveFolder, PathFolder, CurrentFolder})
        CopyFileOrFail(Planted, Folder + L"VBoxManage.exe");
    wchar_t OldPath[32767];
    const DWORD PathLength = GetEnvironmentVariableW(L"PATH", OldPath, 32767);
    TEnvironment Path(L"PATH", (PathFolder + L";" + std::wstring(OldPath, PathLength)).c_str());
    TInstaller I(L"CorvelSteps-Planted");
    const TRunResult R = RunInstallation(I, IdRadioButtonConfigMinimal, IdRadioButtonHyperVDoNothing);
    EXPECT_TRUE(R.Completed);
    EXPECT_EQ(StepNumbers(R.Log), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 14})) << "VirtualBox from the payload";
    EXPECT_TRUE(JournalOf(*Journal, "vboxmanage").empty()) << "a planted copy ran";
    const auto Real = JournalOf(*Journal, "VBoxManage");
    ASSERT_FALSE(Real.empty());
    EXPECT_EQ(Real.front(), "args list vms");
    EXPECT_TRUE(HasLine(R.Log, L"Execute: \"" + VBOX_FOLDER + L"VBoxManage.exe\" list vms"));
    DeleteFileW((CurrentFolder + L"VBoxManage.exe").c_str());
    DeleteTree(DriveFolder);
    DeleteTree(PathFolder);
}

TEST_F(InstallerSteps, VBoxManageWhereVirtualBoxRecordedItsFolder)
{
    RemoveVirtualBox();
    const std::wstring Elsewhere = FreshFolder(L"vbox-elsewhere");
    CopyFileOrFail(OwnFolder() + L"corvel_vboxmanage_standin.exe", Elsewhere + L"VBoxManage.exe");
    WriteBytes(Elsewhere + L"standin-machines.txt", "");
    RecordVirtualBoxFolder(Elsewhere);
    TInstaller I(L"CorvelSteps-InstallDir");
    const TRunResult R = RunInstallation(I, IdRadioButtonConfigMinimal, IdRadioButtonHyperVDoNothing);
    EXPECT_TRUE(R.Completed);
    EXPECT_EQ(StepNumbers(R.Log), (std::vector<int>{1, 6, 7, 8, 14}));
    EXPECT_TRUE(HasLine(R.Log, L"Execute: \"" + Elsewhere + L"VBoxManage.exe\" list vms"));
    RecordVirtualBoxFolder(L"");
    DeleteTree(Elsewhere);
}

// The import takes minutes with a real appliance: the bar moves within it as VBoxManage writes
// its percentages (here slowly, as the real one does), and the status panel shows them, while
// the status log keeps the step's own line.
TEST_F(InstallerSteps, TheBarMovesDuringTheImport)
{
    InstallVirtualBox("");
    const std::wstring Pace = L"C:\\Program Files\\Oracle\\VirtualBox\\standin-progress-ms.txt";
    WriteBytes(Pace, "150");
    TInstaller I(L"CorvelSteps-Progress");
    // Wine has no taskbar and never says that the window's button exists: the test says it, as
    // Explorer would, so that the run keeps the taskbar's progress up; whatever Wine's taskbar
    // list makes of it (nothing can be seen here), the run must go on as before.
    PostMessageW(I.Form, RegisterWindowMessageW(L"TaskbarButtonCreated"), 0, 0);
    I.GoToHyperVPage(IdRadioButtonConfigMinimal, IdRadioButtonHyperVDoNothing);
    Click(I.C(IdButtonNext));
    std::vector<long> Positions;
    std::wstring PanelWithin;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const long Position = static_cast<long>(SendMessageW(I.C(IdProgressBar), PBM_GETPOS, 0, 0));
            if (Positions.empty() || Positions.back() != Position)
                Positions.push_back(Position);
            // Read apart from the position: the run may have moved on in between.
            if (const std::wstring Panel = TextOf(I.C(IdPanelStatus)); !Panel.empty() && Panel.back() == L')')
                PanelWithin = Panel;
            return I.Completed();
        },
        120000));
    const auto Within = std::count_if(Positions.begin(), Positions.end(), [](long P) { return P > 800 && P < 900; });
    std::string Seen;
    for (const long P : Positions)
        Seen += std::to_string(P) + " ";
    EXPECT_GE(Within, 3) << "the bar moved within step 8: " << Seen;
    EXPECT_TRUE(std::is_sorted(Positions.begin(), Positions.end())) << "never backwards";
    EXPECT_EQ(Positions.back(), 1400);
    ASSERT_FALSE(PanelWithin.empty()) << "the status panel showed a percentage";
    EXPECT_EQ(PanelWithin.rfind(L"Step 8 / 14 : Installing Corvel-Gateway and Corvel-Workstation. (", 0), 0u)
        << CorvelUtils::WideToUtf8(PanelWithin);
    EXPECT_EQ(PanelWithin.substr(PanelWithin.size() - 2), L"%)");
    const auto Log = I.Log();
    EXPECT_NE(std::find(Log.begin(), Log.end(), L"Step 8 / 14 : Installing Corvel-Gateway and Corvel-Workstation."),
              Log.end());
    Click(I.C(IdButtonCancel));
    EXPECT_EQ(I.Program->WaitForExit(), 0);
    DeleteFileW(Pace.c_str());
}

// Run again on a machine it installed: it says what it found and where, and the completion page
// says that Corvel was already installed rather than that it was installed.
TEST_F(InstallerSteps, ASecondRunSaysWhatItFoundAndThatNothingWasNeeded)
{
    RemoveVirtualBox();
    UninstallStarter();
    for (const bool Again : {false, true}) {
        SCOPED_TRACE(Again ? "again" : "first");
        TInstaller I(Again ? L"CorvelSteps-Again" : L"CorvelSteps-First");
        I.GoToHyperVPage(IdRadioButtonConfigFull, IdRadioButtonHyperVDoNothing);
        I.RunToCompletion();
        const std::wstring Desc = TextOf(I.C(IdLabelCompleteDesc));
        // A description set at the end is laid out by its own text: the longer one gets its lines.
        RECT DescRect{}, TitleRect{};
        GetWindowRect(I.C(IdLabelCompleteDesc), &DescRect);
        GetWindowRect(I.C(IdLabelComplete), &TitleRect);
        const long DescLines = (DescRect.bottom - DescRect.top) * 2 / (TitleRect.bottom - TitleRect.top);
        TRunResult R;
        R.Log = I.Log();
        FinishWithoutTheStarter(I);
        EXPECT_EQ(I.Program->WaitForExit(), 0);
        if (Again) {
            EXPECT_EQ(Desc, L"Corvel was already installed; nothing needed to be done.");
        } else {
            // The account the machines were set up for, as the log names it too.
            const std::wstring For = L"Corvel's virtual machines are set up for ";
            EXPECT_EQ(Desc.rfind(L"Installation of Corvel has been completed. " + For, 0), 0u)
                << CorvelUtils::WideToUtf8(Desc);
            EXPECT_NE(Desc.find(L"; other users of this PC need the installer run while they are signed in."),
                      std::wstring::npos);
            EXPECT_GE(DescLines, 3) << "two lines at the least, in half lines of the heading";
            const auto Start = Desc.find(For) + For.size();
            const std::wstring Account = Desc.substr(Start, Desc.find(L';', Start) - Start);
            EXPECT_TRUE(HasLine(R.Log, L"Info: " + For + Account + L"."));
        }
        EXPECT_EQ(HasLine(R.Log, L"Info: VirtualBox is already installed: " + VBOX_FOLDER + L"VBoxManage.exe."), Again);
        EXPECT_EQ(HasLine(R.Log, L"Info: Corvel's virtual machines are already registered in this user's VirtualBox; "
                                 L"they are not imported again."),
                  Again);
        // The version as Windows Installer registered the package: the same as this installer's.
        EXPECT_EQ(HasLine(R.Log, L"Info: Corvel-Starter is already installed: " + STARTER_EXE +
                                     L" (version " CORVEL_VERSION_TEXT ")."),
                  Again);
        EXPECT_EQ(StatusLines(R.Log).back(), L"Step 14 / 14 : Installation completed!");
    }
}

// An unelevated program puts its own file where a payload went in older versions' folder, with
// their mark, and holds it open: the run works in a folder of its own that nobody could know in
// advance, and the planted file never runs and is left as it was.
TEST_F(InstallerSteps, APayloadPlantedAndHeldOpenIsNeverRun)
{
    RemoveVirtualBox();
    const std::wstring Folder = LocalAppData() + L"\\CorvelSteps-HeldOpen";
    DeleteTree(Folder);
    CreateDirectoryW(Folder.c_str(), nullptr);
    WriteBytes(Folder + L"\\CorvelInstaller-working-folder.mark", "");
    const std::string Planted = "@echo PLANTED ran\r\n";
    WriteBytes(Folder + L"\\vcredist.exe", Planted);
    const HANDLE Held = CreateFileW((Folder + L"\\vcredist.exe").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(Held, INVALID_HANDLE_VALUE);
    TInstaller I(L"CorvelSteps-HeldOpen");
    const TRunResult R = RunInstallation(I, IdRadioButtonConfigMinimal, IdRadioButtonHyperVDoNothing);
    CloseHandle(Held);
    EXPECT_TRUE(R.Completed);
    EXPECT_TRUE(HasLine(R.Log, L"Execute: \"" + I.WorkingFolder + L"\\vcredist.exe\" /install /quiet /norestart"));
    EXPECT_FALSE(LogMentions(R.Log, L"PLANTED"));
    EXPECT_EQ(ReadBytes(Folder + L"\\vcredist.exe"), Planted) << "left as it was";
    DeleteTree(Folder);
}

// ---------------------------------------------------------------------------------------
// Unattended installation: the options deployment tools pass.

// An unattended full installation on a PC with VirtualBox, with the person at the desktop (the
// machines imported for them; the tests' shell stand-in is theirs), then again with the starter
// and the machines there: each removes its working folder, and its log holds no error.
TEST_F(InstallerSteps, AnUnattendedFullRunLeavesNothingBehind)
{
    InstallVirtualBox("");
    for (int Run = 0; Run < 2; ++Run) {
        SCOPED_TRACE(Run);
        TUnattended Q(L"CorvelQuietClean", L"/quiet /acceptlicense /type=full");
        EXPECT_EQ(Q.Program->WaitForExit(300000), 0);
        const auto Lines = Q.LogLines();
        for (const auto& Line : Lines)
            EXPECT_EQ(Line.rfind("Error", 0), std::string::npos) << Line;
        const std::string Prefix = "C:\\windows\\Temp\\CorvelInstaller-";
        std::string Folder;
        for (const auto& Line : Lines)
            if (const auto At = Line.find(Prefix); At != std::string::npos && Folder.empty())
                Folder = Line.substr(At, Prefix.size() + 16);
        ASSERT_FALSE(Folder.empty());
        EXPECT_FALSE(FolderExists(CorvelUtils::Utf8ToWide(Folder))) << Folder << " is left";
        const std::string Done = Run == 0 ? "Step 8 / 14 : Installing Corvel-Gateway and Corvel-Workstation."
                                          : "Info: Corvel's virtual machines are already registered in this user's "
                                            "VirtualBox; they are not imported again.";
        EXPECT_NE(std::find(Lines.begin(), Lines.end(), Done), Lines.end()) << Done;
    }
}

TEST_F(InstallerSteps, QuietFullInstallationWithDisableShowsNoWindowAndNeedsNoRestartForAnUnchangedWindows)
{
    RemoveVirtualBox();
    UninstallStarter();
    TUnattended Q(L"CorvelQuiet", L"/QUIET /acceptlicense /type=full -HyperV=Disable");
    bool WindowSeen = false;
    long Code = -1;
    ASSERT_TRUE(WaitUntil(
        [&] {
            WindowSeen = WindowSeen || Q.Program->FindTopWindow(L"TInstallerForm") != nullptr ||
                         Q.Program->FindTopWindow(L"#32770") != nullptr;
            if (Q.Program->Running())
                return false;
            Code = Q.Program->WaitForExit();
            return true;
        },
        300000));
    EXPECT_FALSE(WindowSeen);
    EXPECT_EQ(Code, 0) << "the Hyper-V script stopped at its version check (Wine's ver is not Windows 10's)";
    EXPECT_EQ(Q.StatusLines(), Narrow(FULL_STATUS));
    const auto Log = Q.LogLines();
    ASSERT_GE(Log.size(), 3u);
    EXPECT_EQ(Log[0], CORVEL_INSTALLER_TITLE " " CORVEL_VERSION_TEXT);
    EXPECT_EQ(Log[1].rfind("Windows ", 0), 0u);
    EXPECT_NE(Log[2].find("/QUIET /acceptlicense /type=full -HyperV=Disable"), std::string::npos);
    // The package's own log went into the protected working folder and is kept in the run's log.
    EXPECT_NE(std::find(Log.begin(), Log.end(),
                        "Info: the starter's package installs without its dialogs; its own log follows its output."),
              Log.end());
    const std::string Kept = "Info: the log of " + CorvelUtils::WideToUtf8(WorkingFolderOfLog(Q.LogPath)) +
                             "\\CorvelStarter.msi.log follows:";
    const auto At = std::find(Log.begin(), Log.end(), Kept);
    ASSERT_NE(At, Log.end()) << Kept;
    ASSERT_NE(At + 1, Log.end());
    EXPECT_EQ((At + 1)->rfind("  ", 0), 0u) << "its text follows";
    EXPECT_FALSE(FileExists(Q.LogPath + L".msi.log")) << "nothing beside the log file";
    EXPECT_TRUE(FileExists(STARTER_EXE));
}

// DLLs that are not KnownDLLs, planted beside the installer (a Downloads folder) with Windows'
// load order forced on Wine (the file beside the program first): none loads into the installer
// through a whole installation that uses Windows Installer, hashing and the common controls.
TEST_F(InstallerSteps, DllsPlantedBesideTheInstallerNeverLoad)
{
    RemoveVirtualBox();
    UninstallStarter();
    const std::wstring Marker = L"C:\\corvel-tests\\planted-dll-ran.txt";
    DeleteFileW(Marker.c_str());
    for (const wchar_t* Dll : {L"msi.dll", L"bcrypt.dll", L"comctl32.dll"})
        CopyFileOrFail(OwnFolder() + L"corvel_planted_dll.dll", L"C:\\corvel-tests\\e2e\\" + std::wstring(Dll));
    long Code = -1;
    {
        TEnvironment Order(L"WINEDLLOVERRIDES", L"msi,bcrypt,comctl32=n,b;where.exe=n");
        TUnattended Q(L"CorvelPlantedDlls", L"/quiet /acceptlicense /type=full");
        Code = Q.Program->WaitForExit(300000);
    }
    for (const wchar_t* Dll : {L"msi.dll", L"bcrypt.dll", L"comctl32.dll"})
        DeleteFileW((L"C:\\corvel-tests\\e2e\\" + std::wstring(Dll)).c_str());
    EXPECT_FALSE(FileExists(Marker)) << (FileExists(Marker) ? ReadBytes(Marker) : "");
    EXPECT_EQ(Code, 0);
    EXPECT_TRUE(FileExists(STARTER_EXE)) << "the starter's package went through Windows Installer";
}

// An installer renamed so that its name holds a variable that the user's environment defines:
// cmd.exe must never see it, so the script runs from the working folder and a planted one never.
TEST_F(InstallerSteps, AVariableInTheInstallersNameNeverReachesCmd)
{
    CreateDirectoryW(L"C:\\evil", nullptr);
    const std::wstring Marker = L"C:\\corvel-tests\\evil-script-ran.txt";
    DeleteFileW(Marker.c_str());
    WriteBytes(L"C:\\evil\\DisableHyperV.bat", "@echo PLANTED>" + CorvelUtils::WideToUtf8(Marker) + "\r\n");
    TEnvironment Variable(L"CORVELFOO", L"\\..\\..\\..\\..\\..\\..\\..\\..\\evil");
    TUnattended Q(L"CorvelInstaller%CORVELFOO%", L"/quiet /acceptlicense /type=none /hyperv=disable");
    // The script stops at its version check (Wine's ver is not Windows 10's): nothing changed,
    // so nothing asks for a restart.
    EXPECT_EQ(Q.Program->WaitForExit(120000), 0);
    EXPECT_FALSE(FileExists(Marker)) << "the planted script ran";
    const auto Log = Q.LogLines();
    const std::string Script = "Execute: cmd.exe /d /v:off /c \"\"" +
                               CorvelUtils::WideToUtf8(WorkingFolderOfLog(Q.LogPath)) + "\\DisableHyperV.bat\"\" /q";
    EXPECT_NE(std::find(Log.begin(), Log.end(), Script), Log.end()) << Script;
    EXPECT_NE(
        std::find(Log.begin(), Log.end(),
                  "Info: the Hyper-V disable script changed nothing on this Windows; it needs no restart for it."),
        Log.end());
    ASSERT_FALSE(Log.empty());
    EXPECT_EQ(Log.back(), "Info: the run ends with exit code 0: installed (with /uninstall: removed).");
    DeleteTree(L"C:\\evil");
}

// The programs the installer starts see the system's environment and a temporary folder inside
// the protected working folder, and work in that folder: not the user's TEMP, PATH or folder.
TEST_F(InstallerSteps, ChildrenSeeTheSystemsEnvironmentAndTheWorkingFolder)
{
    RemoveVirtualBox();
    const std::wstring UserTemp = FreshFolder(L"user-temp");
    const std::wstring UserPath = L"C:\\corvel-tests\\user-bin;" + CorvelUtils::EnvironmentVariable(L"PATH");
    TEnvironment Temp(L"TEMP", UserTemp.c_str());
    TEnvironment Tmp(L"TMP", UserTemp.c_str());
    TEnvironment Path(L"PATH", UserPath.c_str());
    const std::string Account = "account userprofile=" + CorvelUtils::WideToUtf8(KnownFolder(FOLDERID_Profile)) +
                                "|appdata=" + CorvelUtils::WideToUtf8(KnownFolder(FOLDERID_RoamingAppData)) +
                                "|localappdata=" + CorvelUtils::WideToUtf8(KnownFolder(FOLDERID_LocalAppData)) +
                                "|allusersprofile=" + CorvelUtils::WideToUtf8(KnownFolder(FOLDERID_ProgramData));
    // The account's folders as a user's own variables could point them elsewhere.
    TEnvironment Profile(L"USERPROFILE", UserTemp.c_str());
    TEnvironment AppData(L"APPDATA", UserTemp.c_str());
    TEnvironment LocalAppData(L"LOCALAPPDATA", UserTemp.c_str());
    TUnattended Q(L"CorvelChildPlace", L"/quiet /acceptlicense /type=minimal");
    EXPECT_EQ(Q.Program->WaitForExit(120000), 0);
    const std::wstring Folder = WorkingFolderOfLog(Q.LogPath);
    ASSERT_FALSE(Folder.empty());
    const auto Lines = JournalOf(*Journal, "vcredist");
    ASSERT_GE(Lines.size(), 2u);
    const std::string Place = Lines[1];
    const std::string Expected = "place temp=" + CorvelUtils::WideToUtf8(Folder) +
                                 "\\temp|tmp=" + CorvelUtils::WideToUtf8(Folder) +
                                 "\\temp|cwd=" + CorvelUtils::WideToUtf8(Folder);
    EXPECT_EQ(Place.rfind(Expected, 0), 0u) << Place;
    EXPECT_EQ(Place.find("user-bin"), std::string::npos) << Place;
    EXPECT_EQ(Place.find("user-temp"), std::string::npos) << Place;
    // The installer's account's own folders, which installers expect, from its profile.
    ASSERT_GE(Lines.size(), 3u);
    EXPECT_EQ(Lines[2], Account);
}

// The log file is never written through a link, goes only where administrators alone can change
// the folder, and two runs never share one.
TEST_F(InstallerSteps, TheLogFileGoesOnlyWhereNobodyCanRedirectIt)
{
    // A link planted at the name /log gives, pointing at a file the user wants destroyed.
    const std::wstring Victim = FreshFolder(L"log-victim") + L"protected.txt";
    WriteBytes(Victim, "keep these bytes");
    const std::wstring Planted = L"C:\\corvel-tests\\e2e\\planted-" + std::to_wstring(GetTickCount64()) + L".log";
    MakeHostLink(Victim, Planted);
    const std::wstring Exe = L"C:\\corvel-tests\\e2e\\CorvelLogs.exe";
    CopyFileOrFail(OwnFolder() + L"CorvelInstaller.exe", Exe);
    {
        TProgram Q(Exe, L"/quiet /acceptlicense /type=none /log " + Planted);
        EXPECT_EQ(Q.WaitForExit(20000), 1622);
    }
    EXPECT_EQ(ReadBytes(Victim), "keep these bytes");
    // The same file under a second name in the folder (a hard link): refused, left whole.
    const std::wstring SecondName = L"C:\\corvel-tests\\e2e\\hard-" + std::to_wstring(GetTickCount64()) + L".log";
    ASSERT_TRUE(CreateHardLinkW(SecondName.c_str(), Victim.c_str(), nullptr));
    {
        TProgram Q(Exe, L"/quiet /acceptlicense /type=none /log=" + SecondName);
        EXPECT_EQ(Q.WaitForExit(20000), 1622);
    }
    EXPECT_EQ(ReadBytes(Victim), "keep these bytes");
    DeleteFileW(SecondName.c_str());

    // A folder that does not exist yet, inside one only administrators can change: made, with the
    // working folder's protection (Wine keeps no access lists to show it; the rule is native).
    const std::wstring NewFolder = L"C:\\corvel-tests\\e2e\\logs-" + std::to_wstring(GetTickCount64());
    {
        TProgram Q(Exe, L"/quiet /acceptlicense /type=none /log=" + NewFolder + L"\\run.log");
        EXPECT_EQ(Q.WaitForExit(20000), 0);
    }
    EXPECT_NE(ReadBytes(NewFolder + L"\\run.log").find("Step 14 / 14 : Installation completed!"), std::string::npos);
    // The administrators' own file there is the log again; one that every account may change
    // (another may have made it first, to read or change the log) is refused and left as it is.
    {
        TProgram Q(Exe, L"/quiet /acceptlicense /type=none /log=" + NewFolder + L"\\run.log");
        EXPECT_EQ(Q.WaitForExit(20000), 0);
    }
    const std::string Again = ReadBytes(NewFolder + L"\\run.log");
    EXPECT_EQ(Again.find("Step 14 / 14 : Installation completed!"),
              Again.rfind("Step 14 / 14 : Installation completed!"))
        << "emptied before the second run wrote it";
    const std::wstring Others = NewFolder + L"\\others.log";
    WriteBytes(Others, "made by another account");
    ASSERT_TRUE(SetOpenToEveryone(Others, true));
    {
        TProgram Q(Exe, L"/quiet /acceptlicense /type=none /log=" + Others);
        EXPECT_EQ(Q.WaitForExit(20000), 1622);
    }
    EXPECT_EQ(ReadBytes(Others), "made by another account");

    // Two runs at the same moment without /log: a log file each, with names nobody could guess,
    // in Corvel's logs below ProgramData, wherever TEMP points.
    const std::wstring Temp = L"C:\\ProgramData\\Corvel\\Logs\\";
    const std::wstring Elsewhere = FreshFolder(L"temp-elsewhere");
    TEnvironment UserTemp(L"TEMP", Elsewhere.c_str());
    auto Logs = [&] {
        std::vector<std::wstring> Names;
        WIN32_FIND_DATAW Found;
        const HANDLE Find = FindFirstFileW((Temp + L"CorvelInstaller_*.log").c_str(), &Found);
        if (Find != INVALID_HANDLE_VALUE) {
            do
                Names.push_back(Found.cFileName);
            while (FindNextFileW(Find, &Found));
            FindClose(Find);
        }
        return Names;
    };
    const auto Before = Logs();
    {
        TProgram A(Exe, L"/quiet /acceptlicense /type=none");
        TProgram B(Exe, L"/quiet /acceptlicense /type=none");
        EXPECT_EQ(A.WaitForExit(20000), 0);
        EXPECT_EQ(B.WaitForExit(20000), 0);
    }
    std::vector<std::wstring> New;
    for (const auto& Name : Logs())
        if (std::find(Before.begin(), Before.end(), Name) == Before.end())
            New.push_back(Name);
    ASSERT_EQ(New.size(), 2u);
    for (const auto& Name : New) {
        // CorvelInstaller_<14 digits>_<8 hex digits>.log
        EXPECT_EQ(Name.size(), 16u + 14u + 1u + 8u + 4u) << CorvelUtils::WideToUtf8(Name);
        EXPECT_NE(ReadBytes(Temp + Name).find("Step 14 / 14 : Installation completed!"), std::string::npos);
    }
    WIN32_FIND_DATAW Found;
    const HANDLE Stray = FindFirstFileW((Elsewhere + L"*.log").c_str(), &Found);
    EXPECT_EQ(Stray, INVALID_HANDLE_VALUE) << "nothing in the folder TEMP names";
    if (Stray != INVALID_HANDLE_VALUE)
        FindClose(Stray);
}

namespace {

// The user's VirtualBox settings (VirtualBox.xml in .VirtualBox of their profile) naming Folder
// as the machine folder, for the life of the object.
class TVirtualBoxSettingsFile {
public:
    explicit TVirtualBoxSettingsFile(const std::wstring& Folder)
    {
        CreateDirectoryW(Home.c_str(), nullptr);
        WriteBytes(
            Home + L"\\VirtualBox.xml",
            "<?xml version=\"1.0\"?>\n<VirtualBox xmlns=\"http://www.virtualbox.org/\" version=\"1.12-windows\">\n"
            "  <Global>\n    <SystemProperties defaultMachineFolder=\"" +
                CorvelUtils::WideToUtf8(Folder) + "\" defaultHardDiskFormat=\"VDI\"/>\n  </Global>\n</VirtualBox>\n");
    }
    ~TVirtualBoxSettingsFile() { DeleteTree(Home); }
    TVirtualBoxSettingsFile(const TVirtualBoxSettingsFile&) = delete;
    TVirtualBoxSettingsFile& operator=(const TVirtualBoxSettingsFile&) = delete;

private:
    const std::wstring Home = KnownFolder(FOLDERID_Profile) + L"\\.VirtualBox";
};

} // namespace

// An import cut short left the gateway's folder in the user's machine folder: the run stops
// before the import, naming the folder, and leaves it as it is. The folder is the one the user's
// VirtualBox settings name, whatever language VBoxManage speaks (VirtualBox 7 translates its
// labels: English, German, Japanese here).
TEST_F(InstallerSteps, ALeftoverMachineFolderStopsTheImport)
{
    const std::wstring Machines = FreshFolder(L"Zo\u00eb's VMs") + L"\u6a5f\u68b0";
    const TVirtualBoxSettingsFile Settings(Machines);
    for (const wchar_t* Language : {L"", L"de", L"ja"}) {
        SCOPED_TRACE(CorvelUtils::WideToUtf8(Language));
        const TStandinSetting Speaks(L"VBOXMANAGE_LANGUAGE", *Language ? Language : nullptr);
        InstallVirtualBox("");
        const std::wstring Left = Machines + L"\\Corvel-Gateway-Xfce";
        CreateDirectoryW(Machines.c_str(), nullptr);
        CreateDirectoryW(Left.c_str(), nullptr);
        WriteBytes(Left + L"\\Corvel-Gateway-Xfce.vbox", "<VirtualBox/>");
        TUnattended Q(L"CorvelLeftover", L"/quiet /acceptlicense /type=minimal");
        EXPECT_EQ(Q.Program->WaitForExit(120000), 1603);
        const auto Status = Q.StatusLines();
        ASSERT_FALSE(Status.empty());
        EXPECT_EQ(Status.back(), "Error : The folder " + CorvelUtils::WideToUtf8(Left) +
                                     " is left from an earlier installation of Corvel's virtual machines that did not "
                                     "finish. Remove or move it, then run the installer again.");
        for (const auto& Line : JournalOf(*Journal, "VBoxManage"))
            EXPECT_EQ(Line.find("args import"), std::string::npos) << Line;
        EXPECT_EQ(ReadBytes(Left + L"\\Corvel-Gateway-Xfce.vbox"), "<VirtualBox/>") << "left as it is";
    }
    DeleteTree(Machines);
}

// A user whose machine folder is on another computer: the installer reads it only as that user
// and says so; the import goes on.
TEST_F(InstallerSteps, AMachineFolderOnAShareIsReadAsTheUser)
{
    InstallVirtualBox("");
    const TVirtualBoxSettingsFile Share(L"\\\\corvel-host.invalid\\vms");
    TUnattended Q(L"CorvelShare", L"/quiet /acceptlicense /type=minimal");
    EXPECT_EQ(Q.Program->WaitForExit(120000), 0);
    const auto Log = Q.LogLines();
    EXPECT_NE(std::find_if(Log.begin(), Log.end(),
                           [](const std::string& L) {
                               return L.rfind("Info: the machine folder \\\\corvel-host.invalid\\vms is on another "
                                              "computer: it is read as ",
                                              0) == 0 &&
                                      L.find("never with the installer's own.") != std::string::npos;
                           }),
              Log.end());
    const auto Calls = JournalOf(*Journal, "VBoxManage");
    EXPECT_TRUE(std::any_of(Calls.begin(), Calls.end(), [](const std::string& L) {
        return L.rfind("args import ", 0) == 0;
    })) << "the import goes on";
}

// Another tool left Corvel's folder below Program Files open to every user: the installation
// puts no removal program there (Settings would run whatever a user left in its place, as
// administrator), says which folder and why, and fails its last step.
TEST_F(InstallerSteps, CorvelsFolderLeftOpenToUsersIsRefused)
{
    InstallVirtualBox("");
    const std::wstring Corvel = L"C:\\Program Files\\Corvel";
    DeleteTree(Corvel);
    ASSERT_TRUE(CreateDirectoryW(Corvel.c_str(), nullptr));
    ASSERT_TRUE(SetOpenToEveryone(Corvel, true));
    TUnattended Q(L"CorvelOpenFolder", L"/quiet /acceptlicense /type=minimal");
    EXPECT_EQ(Q.Program->WaitForExit(120000), 1603);
    const auto Log = Q.LogLines();
    EXPECT_NE(std::find(Log.begin(), Log.end(),
                        "Error: C:\\Program Files\\Corvel can be changed by other users, so Corvel does not use it: "
                        "\"C:\\Program Files\\Corvel\" may be renamed, replaced or given other rights by accounts "
                        "that are not administrators."),
              Log.end());
    const auto Status = Q.StatusLines();
    ASSERT_FALSE(Status.empty());
    EXPECT_EQ(Status.back(), "Error : Corvel could not be added to Windows' installed apps.");
    EXPECT_FALSE(FileExists(Corvel + L"\\CorvelUninstall.exe")) << "nothing put into the open folder";
    EXPECT_TRUE(SetOpenToEveryone(Corvel, false));
    DeleteTree(Corvel);
}

TEST_F(InstallerSteps, QuietRefusalsRunNothing)
{
    for (const wchar_t* Arguments : {L"/quiet", L"/quiet /acceptlicense /type=everything",
                                     L"/quiet /acceptlicense /hyperv=off", L"/quiet /acceptlicense /reboot"}) {
        SCOPED_TRACE(CorvelUtils::WideToUtf8(Arguments));
        TUnattended Q(L"CorvelRefused", Arguments);
        EXPECT_EQ(Q.Program->WaitForExit(), 87);
        EXPECT_EQ(Q.Program->FindTopWindow(L"#32770"), nullptr);
        const auto Log = Q.LogLines();
        EXPECT_FALSE(
            std::any_of(Log.begin(), Log.end(), [](const std::string& L) { return L.rfind("Step ", 0) == 0; }));
        EXPECT_TRUE(
            std::any_of(Log.begin(), Log.end(), [](const std::string& L) { return L.rfind("Error : ", 0) == 0; }));
    }
    EXPECT_TRUE(Journal->Lines().empty()) << "no step ran";
}

// The wizard says why it refuses a command line in a window of its own, above the options it
// takes; /passive asks nothing, so its refusal goes to the log and the exit code alone (a window
// would keep it waiting for a click).
TEST_F(InstallerSteps, ARefusalSaysWhyInTheWizardAndOnlyInTheLogWithPassive)
{
    {
        TUnattended W(L"CorvelRefusedWizard", L"/bogus");
        HWND Box = W.Program->WaitForWindow(L"TTextForm", L"Corvel Installer", 10000);
        ASSERT_NE(Box, nullptr);
        const std::wstring Text = TextOfControls(Box);
        EXPECT_NE(Text.find(L"/bogus"), std::wstring::npos) << CorvelUtils::WideToUtf8(Text);
        EXPECT_NE(Text.find(L"/acceptlicense: accept the license agreement"), std::wstring::npos);
        PressKey(Box, VK_RETURN);
        EXPECT_EQ(W.Program->WaitForExit(), 87);
    }
    TUnattended P(L"CorvelRefusedPassive", L"/passive");
    EXPECT_EQ(P.Program->WaitForExit(10000), 87);
    EXPECT_EQ(P.Program->FindTopWindow(L"#32770"), nullptr);
    const auto Log = P.LogLines();
    EXPECT_TRUE(std::any_of(Log.begin(), Log.end(), [](const std::string& L) {
        return L.rfind("Error : /passive needs /acceptlicense", 0) == 0;
    }));
    EXPECT_TRUE(Journal->Lines().empty());
}

// While one installer runs, a second one (or a removal), quiet or with its wizard, says so and
// ends with 1618 before it unpacks or changes anything; once the first has ended, a new run goes.
TEST_F(InstallerSteps, OneElevatedRunAtATime)
{
    TInstaller First(L"CorvelFirstRun");
    ASSERT_NE(First.Form, nullptr);
    const auto FoldersWhileFirstRuns = [] {
        std::size_t Count = 0;
        WIN32_FIND_DATAW Found;
        const HANDLE Find = FindFirstFileW(L"C:\\windows\\Temp\\CorvelInstaller-*", &Found);
        if (Find != INVALID_HANDLE_VALUE) {
            do
                ++Count;
            while (FindNextFileW(Find, &Found));
            FindClose(Find);
        }
        return Count;
    };
    const std::size_t Folders = FoldersWhileFirstRuns();
    for (const wchar_t* Arguments : {L"/quiet /acceptlicense /type=none", L"/uninstall /quiet"}) {
        SCOPED_TRACE(CorvelUtils::WideToUtf8(Arguments));
        TUnattended Second(L"CorvelSecondRun", Arguments);
        EXPECT_EQ(Second.Program->WaitForExit(), 1618);
        const auto Lines = Second.LogLines();
        EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(), [](const std::string& L) {
            return L.rfind("Error : Corvel's installer or its removal is already running on this PC.", 0) == 0;
        }));
    }
    {
        TUnattended Wizard(L"CorvelSecondWizard", L"");
        const HWND Box = Wizard.Program->WaitForWindow(L"#32770", L"Corvel Installer", 30000);
        ASSERT_NE(Box, nullptr);
        EXPECT_NE(TextOfControls(Box).find(L"already running on this PC"), std::wstring::npos);
        EXPECT_EQ(Wizard.Program->FindTopWindow(L"TInstallerForm"), nullptr) << "no second wizard";
        PostMessageW(Box, WM_COMMAND, IDOK, 0);
        EXPECT_EQ(Wizard.Program->WaitForExit(), 1618);
    }
    EXPECT_EQ(FoldersWhileFirstRuns(), Folders) << "the second runs made no working folder";
    EXPECT_TRUE(First.Program->Running());
    // The first goes on as if alone, to its end.
    First.GoToHyperVPage(IdRadioButtonConfigNone);
    Click(First.C(IdButtonNext));
    ASSERT_TRUE(WaitUntil([&] { return First.Completed(); }, 120000));
    Click(First.C(IdButtonCancel));
    EXPECT_EQ(First.Program->WaitForExit(), 0);
    // The lock went with the first run.
    TUnattended After(L"CorvelAfterRun", L"/quiet /acceptlicense /type=none");
    EXPECT_EQ(After.Program->WaitForExit(120000), 0);
}

// Another installation in progress ends the run with 1618, which deployment tools try again
// later, not with the failure's 1603: a runtime installer that ends with 1618, or Windows
// Installer busy (its mutex held) beyond the administrators' bound, when no package is started at
// all. The log ends with the code and its meaning; once nothing is in the way, a run goes through.
TEST_F(InstallerSteps, AnotherInstallationInProgressEndsTheRunWith1618)
{
    RemoveVirtualBox();
    const TAdministratorsSetting Bound(L"InstallerBusyWaitSeconds", 1);
    struct TCase {
        const char* What;
        const wchar_t* RuntimeExit; // the runtime installer stand-in's exit code
        bool InstallerBusy;
        std::string Line;
    };
    const TCase Cases[] = {
        {"the runtime installer ends with 1618", L"1618", false,
         "Error: the VC++ Redistributable installer ended with exit code 1618: another installation is in progress; "
         "finish it, then run the installer again."},
        {"Windows Installer stays busy", L"0", true,
         "Error: Windows Installer is busy with another installation (Windows Update, often), so the VC++ "
         "Redistributable installer was not started; run the installer again later."},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        TStandinSetting Exit(L"VCREDIST_EXIT", C.RuntimeExit);
        const HANDLE Busy = C.InstallerBusy ? CreateMutexW(nullptr, TRUE, L"Global\\_MSIExecute") : nullptr;
        const std::size_t Before = JournalOf(*Journal, "vcredist").size();
        TUnattended Q(L"CorvelQuietBusy", L"/quiet /acceptlicense /type=minimal");
        EXPECT_EQ(Q.Program->WaitForExit(300000), 1618);
        if (Busy)
            CloseHandle(Busy);
        const auto Lines = Q.LogLines();
        EXPECT_EQ(std::count(Lines.begin(), Lines.end(), C.Line), 1);
        ASSERT_FALSE(Lines.empty());
        EXPECT_EQ(Lines.back(), "Info: the run ends with exit code 1618: another installation was in progress (often "
                                "Windows Update), so a step could not run; run it again later.");
        EXPECT_EQ(JournalOf(*Journal, "vcredist").size() > Before, !C.InstallerBusy)
            << "a package is started only when Windows Installer is free";
    }
    TUnattended Free(L"CorvelQuietFree", L"/quiet /acceptlicense /type=none");
    EXPECT_EQ(Free.Program->WaitForExit(120000), 0);
}

TEST_F(InstallerSteps, QuietFailingRuntimeInstaller)
{
    RemoveVirtualBox();
    TStandinSetting Exit(L"VCREDIST_EXIT", L"1");
    TUnattended Q(L"CorvelQuietFails", L"/quiet /acceptlicense /type=minimal");
    EXPECT_EQ(Q.Program->WaitForExit(300000), 1603);
    EXPECT_EQ(Q.StatusLines(), (std::vector<std::string>{"Step 1 / 14 : Checking if VirtualBox is already installed...",
                                                         "Step 2 / 14 : Unpacking VC++ Redistributable installer...",
                                                         "Step 3 / 14 : Installing VC++ Redistributable...",
                                                         "Error : VC++ Redistributable installation failed."}));
    const auto Lines = Q.LogLines();
    EXPECT_EQ(
        std::count(Lines.begin(), Lines.end(), "Error: the VC++ Redistributable installer ended with exit code 1."), 1);
}

TEST_F(InstallerSteps, AKilledRunLeavesItsLogUpToItsLastLine)
{
    RemoveVirtualBox();
    TUnattended Q(L"CorvelKilled", L"/quiet /acceptlicense /type=minimal");
    ASSERT_TRUE(WaitUntil([&] { return Q.StatusLines().size() >= 2; }, 120000));
    HANDLE Process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, Q.Program->ProcessId());
    ASSERT_NE(Process, nullptr);
    TerminateProcess(Process, 9);
    WaitForSingleObject(Process, 30000);
    CloseHandle(Process);
    const auto Status = Q.StatusLines();
    ASSERT_GE(Status.size(), 2u);
    EXPECT_EQ(Status[0], "Step 1 / 14 : Checking if VirtualBox is already installed...");
    EXPECT_EQ(Status[1], "Step 2 / 14 : Unpacking VC++ Redistributable installer...");
    // Every line written before the end is whole.
    const std::string Text = ReadBytes(Q.LogPath);
    EXPECT_EQ(Text.substr(Text.size() - 2), "\r\n");
}

// A run that was killed never removed its working folder: the next run removes it, through
// handles, and nothing else there: a folder --debug kept, one a running program holds, one of
// another name, a link of the right name (nor what the link points to), and one that every
// account may change (Wine reads access lists from the host's mode bits). Who owns a folder
// decides too; Wine reports every owner as the running account, so that part is shown natively.
TEST_F(InstallerSteps, TheNextRunRemovesWhatAKilledRunLeftAndNothingElse)
{
    wchar_t Windows[MAX_PATH] = {};
    GetSystemWindowsDirectoryW(Windows, MAX_PATH);
    const std::wstring Temp = std::wstring(Windows) + L"\\Temp\\";
    std::wstring Kept;
    {
        TUnattended D(L"CorvelKeptByDebug", L"/quiet /acceptlicense /type=none --debug");
        EXPECT_EQ(D.Program->WaitForExit(60000), 0);
        Kept = WorkingFolderOfLog(D.LogPath);
    }
    ASSERT_TRUE(FolderExists(Kept));
    EXPECT_TRUE(FileExists(Kept + L"\\kept-by-debug.txt"));

    // A run killed while it pauses after its first status line (no program of its runs then).
    std::wstring Killed;
    {
        const TAdministratorsSetting Pause(L"StatusPauseMs", 60000);
        TUnattended Q(L"CorvelKilledRun", L"/quiet /acceptlicense /type=minimal");
        ASSERT_TRUE(WaitUntil([&] { return !Q.StatusLines().empty(); }, 60000));
        Killed = WorkingFolderOfLog(Q.LogPath);
        HANDLE Process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, Q.Program->ProcessId());
        ASSERT_NE(Process, nullptr);
        TerminateProcess(Process, 9);
        WaitForSingleObject(Process, 30000);
        CloseHandle(Process);
    }
    ASSERT_TRUE(FolderExists(Killed));
    CreateDirectoryW((Killed + L"\\inside").c_str(), nullptr);
    WriteBytes(Killed + L"\\inside\\payload.bin", "what the run had unpacked");

    const std::wstring Held = Temp + L"CorvelInstaller-00000000000000aa";
    const std::wstring OtherName = Temp + L"CorvelInstaller-NotARunsName";
    const std::wstring Linked = Temp + L"CorvelInstaller-00000000000000bb";
    const std::wstring Open = Temp + L"CorvelInstaller-00000000000000cc";
    const std::wstring Target = FreshFolder(L"leftover-link-target");
    for (const auto& Folder : {Held, OtherName, Open})
        CreateDirectoryW(Folder.c_str(), nullptr);
    ASSERT_TRUE(SetOpenToEveryone(Open, true));
    WriteBytes(Target + L"keep.txt", "keep");
    MakeHostLink(Target, Linked);
    // Held as a running program holds its folder: without sharing its deletion.
    const HANDLE Holding = CreateFileW(Held.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(Holding, INVALID_HANDLE_VALUE);

    TUnattended N(L"CorvelNextRun", L"/quiet /acceptlicense /type=none");
    EXPECT_EQ(N.Program->WaitForExit(60000), 0);
    CloseHandle(Holding);
    const auto Log = N.LogLines();
    const std::string Removed =
        "Info: the working folder of an earlier run that did not end was removed: " + CorvelUtils::WideToUtf8(Killed);
    EXPECT_NE(std::find(Log.begin(), Log.end(), Removed), Log.end()) << Removed;
    for (const auto& Folder : {Kept, Held, OtherName, Linked, Open})
        for (const auto& Line : Log)
            EXPECT_EQ(Line.find(CorvelUtils::WideToUtf8(Folder)), std::string::npos) << Line;
    EXPECT_FALSE(FolderExists(Killed));
    for (const auto& Folder : {Kept, Held, OtherName, Open})
        EXPECT_TRUE(FolderExists(Folder)) << CorvelUtils::WideToUtf8(Folder);
    EXPECT_TRUE(IsReparsePoint(Linked));
    EXPECT_EQ(ReadBytes(Target + L"keep.txt"), "keep");

    for (const auto& Folder : {Kept, Held, OtherName, Open})
        DeleteTree(Folder);
    RemoveHostLink(Linked);
    DeleteTree(Target);
}

// /passive asks nothing: the wizard shows its progress and closes itself, and the starter's
// package installs without its own dialogs, its log kept in the run's log as with /quiet.
TEST_F(InstallerSteps, PassiveShowsTheProgressAndClosesItself)
{
    InstallVirtualBox("");
    UninstallStarter();
    TUnattended P(L"CorvelPassive", L"/passive /acceptlicense /type=full /hyperv=nothing");
    // Watched until the program has ended by itself: what it showed meanwhile.
    bool ProgressShown = false, QuestionShown = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const HWND Form = P.Program->FindTopWindow(L"TInstallerForm");
            ProgressShown = ProgressShown || (Form && Visible(FindControl(Form, IdTabSheetInstallation)));
            QuestionShown = QuestionShown || P.Program->FindTopWindow(L"#32770") != nullptr ||
                            P.Program->FindTopWindow(L"MsiDialogCloseClass") != nullptr;
            return !P.Program->Running();
        },
        300000));
    EXPECT_TRUE(ProgressShown);
    EXPECT_FALSE(QuestionShown);
    EXPECT_EQ(P.Program->WaitForExit(), 0);
    EXPECT_EQ(P.StatusLines(),
              (std::vector<std::string>{
                  "Step 1 / 14 : Checking if VirtualBox is already installed...",
                  "Step 6 / 14 : Detecting already existing Corvel VMs.", "Step 7 / 14 : Unpacking Corvel ova...",
                  "Step 8 / 14 : Installing Corvel-Gateway and Corvel-Workstation.",
                  "Step 9 / 14 : Checking if Corvel-Starter is already installed...",
                  "Step 10 / 14 : Unpacking Corvel-Starter installer...", "Step 11 / 14 : Installing Corvel-Starter...",
                  "Step 14 / 14 : Installation completed!"}));
    const auto Log = P.LogLines();
    EXPECT_TRUE(Has(Log, "Info: installer is running in passive mode."));
    EXPECT_FALSE(Has(Log, "Info: installer is running in normal mode."));
    EXPECT_TRUE(Has(Log, "Info: the starter's package installs without its dialogs; its own log follows its output."));
    EXPECT_TRUE(Has(Log, "Info: the log of " + CorvelUtils::WideToUtf8(WorkingFolderOfLog(P.LogPath)) +
                             "\\CorvelStarter.msi.log follows:"));
    EXPECT_TRUE(FileExists(STARTER_EXE));
}

// Installer files as a download can leave them: cut short or with a changed byte. Each is a copy
// under its own name, so that its working folder is its own.
const std::wstring DAMAGED = L"C:\\corvel-tests\\damaged\\";

std::wstring DamagedCopy(const std::wstring& Name, const std::wstring& Source,
                         const std::function<void(std::string&)>& Damage)
{
    CreateDirectoryW(DAMAGED.c_str(), nullptr);
    std::string Bytes = ReadBytes(Source);
    Damage(Bytes);
    WriteBytes(DAMAGED + Name + L".exe", Bytes);
    return DAMAGED + Name + L".exe";
}

// An installer assembled as the build does it, from the linked image with another appliance and
// OVAINFO record.
std::wstring AssembledInstaller(const std::wstring& Name, const std::string& Appliance, const std::string& Record)
{
    CreateDirectoryW(DAMAGED.c_str(), nullptr);
    const std::wstring Image = DAMAGED + Name + L"-image.exe";
    CopyFileOrFail(OwnFolder() + L"CorvelInstaller-image.exe", Image);
    HANDLE Update = BeginUpdateResourceW(Image.c_str(), FALSE);
    if (!Update ||
        !UpdateResourceW(Update, RT_RCDATA, L"OVAINFO", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                         const_cast<char*>(Record.data()), static_cast<DWORD>(Record.size())) ||
        !EndUpdateResourceW(Update, FALSE))
        throw std::runtime_error("cannot write the OVAINFO record");
    WriteBytes(DAMAGED + Name + L".exe", ReadBytes(Image) + Appliance);
    return DAMAGED + Name + L".exe";
}

// Started as a user would, with no options: the box and exit code 1620, or the wizard.
struct TStartUp {
    bool Refused = false;
    std::wstring BoxText;
    long ExitCode = -1;
    bool Unpacked = true;
};
TStartUp StartUp(const std::wstring& Exe)
{
    TStartUp S;
    const auto Before = WorkingFoldersNow();
    TProgram Program(Exe, L"", DAMAGED);
    HWND Seen = nullptr;
    WaitUntil(
        [&] {
            Seen = Program.FindTopWindow(L"#32770", L"Corvel Installer");
            // Whether this PC can run the machines is asked after the file's check: a question of
            // that kind means the file was taken, and a person who wants the wizard says Yes.
            if (Seen && TextOfControls(Seen).find(L"Install Corvel anyway?") != std::wstring::npos) {
                Click(FindControl(Seen, IDYES));
                Seen = nullptr;
            }
            return Seen || Program.FindTopWindow(L"TInstallerForm");
        },
        20000);
    S.Refused = Seen != nullptr;
    if (Seen) {
        S.BoxText = TextOfControls(Seen);
        PostMessageW(Seen, WM_COMMAND, IDOK, 0);
        S.ExitCode = Program.WaitForExit();
    }
    S.Unpacked = !NewWorkingFolders(Before).empty();
    return S;
}

TEST_F(InstallerSteps, AnInstallerFileCutShortIsRefusedBeforeAnythingIsUnpacked)
{
    // An appliance of 3 MiB, so that a cut of 1 MiB falls inside it as it would in a real one.
    std::string Appliance(3 * 1048576, '\0');
    for (std::size_t I = 0; I < Appliance.size(); ++I)
        Appliance[I] = static_cast<char>((I * 2654435761u) >> 13);
    const std::string Record =
        "[general]\nsize=" + std::to_string(Appliance.size()) + "\nsha256=" + Sha256Of(Appliance) + "\n";
    const std::wstring Large = AssembledInstaller(L"CorvelLargeAppliance", Appliance, Record);
    const TStartUp Whole = StartUp(Large);
    EXPECT_FALSE(Whole.Refused) << "the whole file starts";

    const std::wstring Built = OwnFolder() + L"CorvelInstaller.exe";
    struct TCase {
        const wchar_t* Name;
        std::wstring Source;
        std::size_t Cut;
    };
    const TCase Cases[] = {
        {L"CorvelCutByOneByte", Built, 1},
        {L"CorvelCutByOneMiB", Large, 1048576},
        {L"CorvelCutInTheAppliance", Large, Appliance.size() / 2 + 12345},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(CorvelUtils::WideToUtf8(C.Name));
        const TStartUp S = StartUp(DamagedCopy(C.Name, C.Source, [&](std::string& B) { B.resize(B.size() - C.Cut); }));
        EXPECT_TRUE(S.Refused);
        EXPECT_NE(S.BoxText.find(L"The installer file is incomplete or damaged. Please download it again."),
                  std::wstring::npos)
            << CorvelUtils::WideToUtf8(S.BoxText);
        EXPECT_EQ(S.ExitCode, 1620);
        EXPECT_FALSE(S.Unpacked) << "nothing is unpacked";
    }
    EXPECT_TRUE(Journal->Lines().empty()) << "nothing ran";

    // Unattended, /passive included: no box, the reason in the log, the same exit code.
    for (const std::wstring Mode : {L"/quiet", L"/passive"}) {
        SCOPED_TRACE(CorvelUtils::WideToUtf8(Mode));
        const std::wstring Name = L"CorvelCut" + Mode.substr(1);
        const std::wstring Cut = DamagedCopy(Name, Built, [](std::string& B) { B.pop_back(); });
        const auto Before = WorkingFoldersNow();
        TUnattended Q(Name, Mode + L" /acceptlicense", Cut);
        EXPECT_EQ(Q.Program->WaitForExit(20000), 1620);
        EXPECT_EQ(Q.Program->FindTopWindow(L"#32770"), nullptr);
        const auto Log = Q.LogLines();
        EXPECT_TRUE(std::any_of(Log.begin(), Log.end(), [](const std::string& L) {
            return L.rfind("Error : The installer file is incomplete or damaged. Please download it again. (", 0) == 0;
        }));
        EXPECT_EQ(WorkingFoldersNow(), Before) << "nothing unpacked";
    }
}

TEST_F(InstallerSteps, AChangedByteInTheApplianceFailsItsUnpackingAndNothingIsImported)
{
    InstallVirtualBox("");
    const std::size_t Appliance = ReadBytes(OwnFolder() + L"appended.ova").size();
    const std::wstring Exe = DamagedCopy(L"CorvelFlipped", OwnFolder() + L"CorvelInstaller.exe",
                                         [&](std::string& B) { B[B.size() - Appliance / 2] ^= 0x20; });
    TInstaller I(L"CorvelFlipped", L"", Exe);
    const TRunResult R = RunInstallation(I, IdRadioButtonConfigMinimal, IdRadioButtonHyperVDoNothing);
    EXPECT_FALSE(R.Completed);
    EXPECT_EQ(
        StatusLines(R.Log),
        (std::vector<std::wstring>{L"Step 1 / 14 : Checking if VirtualBox is already installed...",
                                   L"Step 6 / 14 : Detecting already existing Corvel VMs.",
                                   L"Step 7 / 14 : Unpacking Corvel ova...", L"Error : Failed to unpack Corvel ova."}));
    EXPECT_TRUE(LogMentions(R.Log, L"Error: the appliance in the installer file is damaged: its SHA-256 is "));
    EXPECT_FALSE(FileExists(I.WorkingFolder + L"\\corvel.ova")) << "the damaged copy is removed";
    EXPECT_EQ(JournalOf(*Journal, "VBoxManage"), (std::vector<std::string>{"args --version", "args list vms"}))
        << "no import";
    DeleteTree(I.WorkingFolder);
}

// The drive of the working folder fills up during step 7's copy: the step fails with its own
// text, the log names the drive and the bytes needed, the part copied is gone (the folder is kept
// by --debug to show it), and nothing is imported. The drive is the tmpfs Q:, made to look large
// enough to start-up and shrunk to what it holds once the wizard is open.
TEST_F(InstallerSteps, ADriveThatFillsUpDuringTheCopyEndsTheStepCleanly)
{
    ULARGE_INTEGER Free{}, Total{}, TotalFree{};
    if (!GetDiskFreeSpaceExW(L"Q:\\", &Free, &Total, &TotalFree))
        GTEST_SKIP() << "no small drive Q: in this prefix (mounting a tmpfs needs root)";
    const std::uint64_t Original = Total.QuadPart;
    struct TRestore {
        std::uint64_t Size;
        ~TRestore() { ResizeSmallDrive(Size); }
    } Restore{Original};
    ASSERT_TRUE(ResizeSmallDrive(5ull << 30));
    InstallVirtualBox("");
    TInstaller I(L"CorvelDriveFills", L"/folder=Q:\\ --debug");
    ASSERT_NE(I.Form, nullptr);
    ASSERT_EQ(I.WorkingFolder.rfind(L"Q:\\CorvelInstaller-", 0), 0u) << CorvelUtils::WideToUtf8(I.WorkingFolder);
    ASSERT_TRUE(GetDiskFreeSpaceExW(L"Q:\\", &Free, &Total, &TotalFree));
    ASSERT_TRUE(ResizeSmallDrive(Total.QuadPart - TotalFree.QuadPart + 4096)) << "one page left";

    const TRunResult R = RunInstallation(I, IdRadioButtonConfigMinimal, IdRadioButtonHyperVDoNothing);
    EXPECT_FALSE(R.Completed);
    const auto Status = StatusLines(R.Log);
    ASSERT_FALSE(Status.empty());
    EXPECT_EQ(Status.back(), L"Error : Failed to unpack Corvel ova.");
    const std::wstring Copy = I.WorkingFolder + L"\\corvel.ova";
    const std::size_t Appliance = ReadBytes(OwnFolder() + L"appended.ova").size();
    EXPECT_TRUE(LogMentions(R.Log, L"Error: the drive Q:\\ is full: " + Copy + L" needs " + std::to_wstring(Appliance) +
                                       L" bytes"));
    EXPECT_FALSE(FileExists(Copy)) << "the part copied is removed";
    EXPECT_EQ(JournalOf(*Journal, "VBoxManage"), (std::vector<std::string>{"args --version", "args list vms"}))
        << "no import";
    DeleteTree(I.WorkingFolder);
}

// An installer the release-build test layer built and named in Variable (tools/dev/run-tests.sh
// sets it); empty when the layer did not run.
std::wstring ReleaseLayerInstaller(const wchar_t* Variable)
{
    wchar_t Path[MAX_PATH] = {};
    const DWORD Length = GetEnvironmentVariableW(Variable, Path, MAX_PATH);
    return Length > 0 && Length < MAX_PATH ? std::wstring(Path, Length) : L"";
}

// The installer as the release build signs it (the release-build test layer signs a build with
// a throw-away certificate): the appliance is found before the signature.
TEST_F(InstallerSteps, ASignedInstallerUnpacksTheApplianceByteForByte)
{
    const std::wstring Signed = ReleaseLayerInstaller(L"CORVEL_SIGNED_INSTALLER");
    if (Signed.empty())
        GTEST_SKIP() << "CORVEL_SIGNED_INSTALLER is not set: tools/dev/run-tests.sh signs a build and sets it";
    ASSERT_TRUE(FileExists(Signed));
    const std::wstring Appended = Signed.substr(0, Signed.find_last_of(L'\\') + 1) + L"appended.ova";
    InstallVirtualBox("");
    TInstaller I(L"CorvelSigned", L"--debug", Signed);
    const TRunResult R = RunInstallation(I, IdRadioButtonConfigMinimal, IdRadioButtonHyperVDoNothing);
    EXPECT_TRUE(R.Completed);
    EXPECT_TRUE(HasLine(R.Log, L"Info: the appliance's SHA-256 matches the build's record."));
    EXPECT_EQ(ReadBytes(I.WorkingFolder + L"\\corvel.ova"), ReadBytes(Appended));
    EXPECT_GT(ReadBytes(Signed).size(), ReadBytes(OwnFolder() + L"CorvelInstaller.exe").size())
        << "it carries a signature";
    DeleteTree(I.WorkingFolder);
}

// The installer with its appliance beside it, as the release-build layer builds it with a small
// limit. The pair is copied under another name: a renamed pair still belongs together.
TEST_F(InstallerSteps, AnApplianceBesideTheInstallerIsInstalledAndChecked)
{
    const std::wstring Built = ReleaseLayerInstaller(L"CORVEL_COMPANION_INSTALLER");
    if (Built.empty())
        GTEST_SKIP() << "CORVEL_COMPANION_INSTALLER is not set: tools/dev/run-tests.sh builds one and sets it";
    const std::wstring BuiltCompanion = Built.substr(0, Built.size() - 4) + L".ova";
    ASSERT_TRUE(FileExists(Built));
    ASSERT_TRUE(FileExists(BuiltCompanion));
    const std::string Appliance = ReadBytes(BuiltCompanion);
    auto Pair = [&](const std::wstring& Name, const std::function<void(std::string&)>& Damage) {
        const std::wstring Exe = DamagedCopy(Name, Built, [](std::string&) {});
        std::string Companion = Appliance;
        Damage(Companion);
        WriteBytes(DAMAGED + Name + L".ova", Companion);
        return Exe;
    };

    InstallVirtualBox("");
    // The driver runs its own copy from C:\corvel-tests\e2e: the companion goes beside that. It is
    // imported where it lies, checked there and held: the import, which tries to write to it, is
    // refused, and reads the checked bytes; nothing is copied into the working folder.
    const std::wstring Beside = L"C:\\corvel-tests\\e2e\\CorvelPair.ova";
    WriteBytes(Beside, Appliance);
    const TStandinSetting TryWrite(L"VBOXMANAGE_TRY_WRITE", L"1");
    TInstaller I(L"CorvelPair", L"--debug", Pair(L"CorvelPair", [](std::string&) {}));
    const TRunResult R = RunInstallation(I, IdRadioButtonConfigMinimal, IdRadioButtonHyperVDoNothing);
    EXPECT_TRUE(R.Completed);
    EXPECT_TRUE(HasLine(R.Log, L"Step 7 / 14 : Unpacking Corvel ova..."));
    EXPECT_TRUE(HasLine(R.Log, L"Info: the appliance beside the installer is imported where it lies, " + Beside +
                                   L"; it is not copied."));
    EXPECT_TRUE(HasLine(R.Log, L"Info: the appliance's SHA-256 matches the build's record."));
    EXPECT_FALSE(FileExists(I.WorkingFolder + L"\\corvel.ova")) << "no copy";
    const auto VBoxManage = JournalOf(*Journal, "VBoxManage");
    const std::string Import = "args import \"" + CorvelUtils::WideToUtf8(Beside) + "\" --vsys 0";
    EXPECT_TRUE(std::any_of(VBoxManage.begin(), VBoxManage.end(), [&](const std::string& L) {
        return L.rfind(Import, 0) == 0;
    })) << "the import names the companion's own path";
    EXPECT_TRUE(Has(VBoxManage, "appliance write refused"));
    EXPECT_TRUE(Has(VBoxManage, "registered Corvel-Workstation-Xfce")) << "the checked bytes were imported";
    EXPECT_EQ(ReadBytes(Beside), Appliance);
    DeleteTree(I.WorkingFolder);

    struct TCase {
        const wchar_t* Name;
        std::function<std::wstring()> Make;
        bool Present;
    };
    const TCase Cases[] = {
        {L"CorvelNoCompanion", [&] { return DamagedCopy(L"CorvelNoCompanion", Built, [](std::string&) {}); }, false},
        {L"CorvelShortCompanion", [&] { return Pair(L"CorvelShortCompanion", [](std::string& B) { B.pop_back(); }); },
         true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(CorvelUtils::WideToUtf8(C.Name));
        DeleteFileW((DAMAGED + C.Name + L".ova").c_str());
        const std::wstring Exe = C.Make();
        const TStartUp S = StartUp(Exe);
        EXPECT_TRUE(S.Refused);
        const std::wstring Needed =
            L"Corvel needs the file " + std::wstring(C.Name) + L".ova in the same folder as the installer.";
        EXPECT_NE(S.BoxText.find(Needed), std::wstring::npos) << CorvelUtils::WideToUtf8(S.BoxText);
        EXPECT_EQ(S.BoxText.find(L"incomplete or damaged") != std::wstring::npos, C.Present);
        EXPECT_EQ(S.ExitCode, 1620);
        EXPECT_FALSE(S.Unpacked) << "nothing is unpacked";
    }

    // A companion of the right size with a byte changed: start-up reads no more than its size
    // (the first page comes at once, whatever the appliance's size); step 7, which hashes what
    // it copies, finds the damage, removes the copy and imports nothing.
    const std::wstring Changed = Pair(L"CorvelChangedCompanion", [](std::string& B) { B[B.size() / 2] ^= 0x01; });
    WriteBytes(L"C:\\corvel-tests\\e2e\\CorvelChangedCompanion.ova",
               ReadBytes(DAMAGED + L"CorvelChangedCompanion.ova"));
    // The pair's machines are registered now: this run must find none, to reach its copy.
    InstallVirtualBox("");
    const std::size_t CallsBefore = JournalOf(*Journal, "VBoxManage").size();
    TUnattended Q(L"CorvelChangedCompanion", L"/quiet /acceptlicense /type=minimal", Changed);
    EXPECT_EQ(Q.Program->WaitForExit(120000), 1603);
    const auto Status = Q.StatusLines();
    ASSERT_FALSE(Status.empty());
    EXPECT_EQ(Status.back(), "Error : Failed to unpack Corvel ova.");
    const auto Log = Q.LogLines();
    EXPECT_TRUE(std::any_of(Log.begin(), Log.end(), [](const std::string& L) {
        return L.rfind("Error: the appliance in the file beside the installer is damaged", 0) == 0;
    }));
    const auto Calls = JournalOf(*Journal, "VBoxManage");
    for (std::size_t I = CallsBefore; I < Calls.size(); ++I)
        EXPECT_EQ(Calls[I].rfind("args import", 0), std::string::npos) << Calls[I];
}

// The completion page offers the next step: "Start Corvel Starter", ticked, starts the starter
// on Finish as the person at the desktop (their shell's limited token), never elevated; with
// nobody at the desktop (a deployment tool's run) it is not offered.
TEST_F(InstallerSteps, FinishStartsTheStarterAsThePersonAtTheDesktop)
{
    InstallVirtualBox("");
    UninstallStarter();
    const auto RunToTheCompletionPage = [](TInstaller& I) {
        I.GoToHyperVPage(IdRadioButtonConfigFull, IdRadioButtonHyperVDoNothing);
        Click(I.C(IdButtonNext));
        return WaitUntil([&] { return I.Completed(); }, 300000);
    };
    {
        TInstaller I(L"CorvelSteps-StartStarter");
        ASSERT_TRUE(RunToTheCompletionPage(I));
        EXPECT_TRUE(Visible(I.C(IdCheckBoxStartStarter)));
        EXPECT_TRUE(Checked(I.C(IdCheckBoxStartStarter)));
        EXPECT_EQ(TextOf(I.C(IdCheckBoxStartStarter)), L"Start Corvel Starter");
        EXPECT_FALSE(Visible(I.C(IdRadioButtonRestartNow))) << "no restart is due";
        EXPECT_EQ(FindWindowW(L"TCorvelStarterForm", nullptr), nullptr) << "nothing starts before Finish";
        Click(I.C(IdButtonCancel)); // Finish
        EXPECT_EQ(I.Program->WaitForExit(), 0);
    }
    HWND Starter = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (Starter = FindWindowW(L"TCorvelStarterForm", nullptr)) != nullptr; }, 60000));
    DWORD Id = 0;
    GetWindowThreadProcessId(Starter, &Id);
    const HANDLE Process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE, FALSE, Id);
    ASSERT_NE(Process, nullptr);
    EXPECT_EQ(RunsElevated(Process), false) << "the starter got the installer's rights";
    PostMessageW(Starter, WM_CLOSE, 0, 0);
    if (WaitForSingleObject(Process, 30000) != WAIT_OBJECT_0)
        TerminateProcess(Process, 1);
    CloseHandle(Process);

    {
        TNoDesktopShell NoShell;
        TInstaller I(L"CorvelSteps-NoOneToStartFor");
        ASSERT_TRUE(RunToTheCompletionPage(I));
        EXPECT_FALSE(Visible(I.C(IdCheckBoxStartStarter)));
        Click(I.C(IdButtonCancel));
        EXPECT_EQ(I.Program->WaitForExit(), 0);
    }
    EXPECT_EQ(FindWindowW(L"TCorvelStarterForm", nullptr), nullptr);
}

// A restart is offered only when one is due (here the runtime installer ends with 3010), with
// "Restart later" chosen, and not with /norestart; Finish with "later" restarts nothing.
TEST_F(InstallerSteps, ARestartIsOfferedWhenOneIsDueWithLaterChosen)
{
    TStandinSetting Exit(L"VCREDIST_EXIT", L"3010");
    for (const bool NoRestart : {false, true}) {
        SCOPED_TRACE(NoRestart ? "/norestart" : "the wizard alone");
        RemoveVirtualBox(); // the runtime installer runs with VirtualBox's
        TInstaller I(L"CorvelSteps-Restart", NoRestart ? L"/norestart" : L"");
        I.GoToHyperVPage(IdRadioButtonConfigMinimal, IdRadioButtonHyperVDoNothing);
        Click(I.C(IdButtonNext));
        ASSERT_TRUE(WaitUntil([&] { return I.Completed(); }, 300000));
        EXPECT_TRUE(Visible(I.C(IdLabelRecommendReboot)));
        EXPECT_EQ(Visible(I.C(IdRadioButtonRestartNow)), !NoRestart);
        EXPECT_EQ(Visible(I.C(IdRadioButtonRestartLater)), !NoRestart);
        EXPECT_EQ(TextOf(I.C(IdRadioButtonRestartNow)), L"Restart now");
        EXPECT_EQ(TextOf(I.C(IdRadioButtonRestartLater)), L"Restart later");
        EXPECT_TRUE(Checked(I.C(IdRadioButtonRestartLater)));
        EXPECT_FALSE(Checked(I.C(IdRadioButtonRestartNow)));
        EXPECT_FALSE(Visible(I.C(IdCheckBoxStartStarter))) << "a minimal installation has no starter";
        Click(I.C(IdButtonCancel));
        EXPECT_EQ(I.Program->WaitForExit(), 0);
        const std::string Log = ReadBytes(I.LogPath);
        EXPECT_NE(Log.find("Info: the run ends with exit code 0: installed (with /uninstall: removed).\r\n"),
                  std::string::npos)
            << Log;
        EXPECT_EQ(Log.find("Windows restarts now"), std::string::npos);
    }
}

// Something else where the store's folder goes (here a file of that name): the step fails, and
// the log names the folder and the call with its code, so whoever reads it knows what to remove.
TEST_F(InstallerSteps, AFileWhereTheStoreGoesIsNamedWithTheCallThatFailed)
{
    InstallVirtualBox("");
    const std::wstring Store = L"C:\\Program Files\\Corvel\\Appliance";
    CreateDirectoryW(L"C:\\Program Files\\Corvel", nullptr);
    DeleteTree(Store);
    WriteBytes(Store, "not a folder");
    long Code = -1;
    std::vector<std::string> Lines;
    {
        TUnattended Q(L"CorvelStoreInTheWay", L"/quiet /acceptlicense /type=minimal /keepappliance");
        Code = Q.Program->WaitForExit(300000);
        Lines = Q.LogLines();
    }
    DeleteFileW(Store.c_str());
    EXPECT_EQ(Code, 1603);
    const std::string Named = "Error: C:\\Program Files\\Corvel\\Appliance is not a folder of its own (a file, a link, "
                              "or it could not be made). (CreateDirectoryW: error 183";
    EXPECT_TRUE(std::any_of(Lines.begin(), Lines.end(), [&](const std::string& L) { return L.rfind(Named, 0) == 0; }))
        << Named;
    EXPECT_NE(std::find(Lines.begin(), Lines.end(),
                        "Error: the appliance store C:\\Program Files\\Corvel\\Appliance\\ could not be made ready."),
              Lines.end());
}
