// CorvelInstaller.exe driven by window messages, as a user would drive it.
#include "InstallerLayout.h"
#include "WizardLogic.h"
#include "WinTestSupport_win.h"
#include "WindowDriver_win.h"

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <memory>

using namespace CorvelInstaller;
using namespace WinTest;

#include "InstallerDriver_win.h"
#include "TextConv.h"

namespace {

// The log's line on the PC, from the readiness check before the first page.
std::wstring ThePC(const TInstaller& I)
{
    for (const auto& Line : I.Log())
        if (Line.rfind(L"Info: this PC: ", 0) == 0)
            return Line;
    return L"";
}

} // namespace

TEST(InstallerWizard, StartsOnTheLicencePageAndWalksThePages)
{
    TInstaller I(L"CorvelE2E-Walk");
    ASSERT_NE(I.Form, nullptr);
    EXPECT_EQ(TextOf(I.Form), L"Corvel Installer");
    EXPECT_TRUE(I.OnPage(IdTabSheetLicense));
    EXPECT_FALSE(Enabled(I.C(IdButtonBack)));
    EXPECT_FALSE(Enabled(I.C(IdButtonNext)));
    EXPECT_TRUE(Enabled(I.C(IdButtonCancel)));
    EXPECT_FALSE(Visible(I.C(IdMemoOutput)));
    EXPECT_EQ(I.LogWithoutThePC(), (std::vector<std::wstring>{L"Info: installer is running in normal mode.",
                                                              L"Info: append \"--debug\" to start in debug mode."}));
    // Then what the readiness check found of this PC, before the first page.
    EXPECT_EQ(ThePC(I).rfind(L"Info: this PC: x64, ", 0), 0u);
    EXPECT_NE(TextOf(I.C(IdMemoLicense)).find(L"PLACEHOLDER"), std::wstring::npos);

    // Ticking and unticking the licence box.
    I.ClickAndWait(IdCheckBoxLicense, [&] { return Enabled(I.C(IdButtonNext)); });
    I.ClickAndWait(IdCheckBoxLicense, [&] { return !Enabled(I.C(IdButtonNext)); });
    I.ClickAndWait(IdCheckBoxLicense, [&] { return Enabled(I.C(IdButtonNext)); });

    I.ClickAndWait(IdButtonNext, [&] { return I.OnPage(IdTabSheetConfiguration) && Enabled(I.C(IdButtonNext)); });
    EXPECT_FALSE(I.OnPage(IdTabSheetLicense));
    EXPECT_TRUE(Enabled(I.C(IdButtonBack)));
    EXPECT_TRUE(Enabled(I.C(IdButtonCancel)));
    EXPECT_EQ(TextOf(I.C(IdButtonNext)), L"Next >");
    EXPECT_TRUE(Checked(I.C(IdRadioButtonConfigFull)));

    I.ClickAndWait(IdButtonNext, [&] { return I.OnPage(IdTabSheetHyperV) && Enabled(I.C(IdButtonNext)); });
    EXPECT_EQ(TextOf(I.C(IdButtonNext)), L"Execute");
    EXPECT_TRUE(Checked(I.C(IdRadioButtonHyperVDoNothing)));

    // Choices survive going back and forth.
    I.ClickAndWait(IdRadioButtonHyperVDisable, [&] { return Checked(I.C(IdRadioButtonHyperVDisable)); });
    EXPECT_FALSE(Checked(I.C(IdRadioButtonHyperVDoNothing)));
    EXPECT_TRUE(Checked(I.C(IdRadioButtonConfigFull))) << "the two radio groups are independent";
    I.ClickAndWait(IdButtonBack, [&] { return I.OnPage(IdTabSheetConfiguration) && Enabled(I.C(IdButtonNext)); });
    EXPECT_EQ(TextOf(I.C(IdButtonNext)), L"Next >");
    I.ClickAndWait(IdButtonBack, [&] { return I.OnPage(IdTabSheetLicense) && Enabled(I.C(IdButtonNext)); });
    EXPECT_FALSE(Enabled(I.C(IdButtonBack)));
    EXPECT_TRUE(Checked(I.C(IdCheckBoxLicense)));
    I.ClickAndWait(IdButtonNext, [&] { return I.OnPage(IdTabSheetConfiguration) && Enabled(I.C(IdButtonNext)); });
    I.ClickAndWait(IdButtonNext, [&] { return I.OnPage(IdTabSheetHyperV) && Enabled(I.C(IdButtonNext)); });
    EXPECT_TRUE(Checked(I.C(IdRadioButtonHyperVDisable)));

    // The links say in words where they lead.
    EXPECT_EQ(TextOf(I.C(IdLabelConfigHyperVLinkTallowen)), L"Tallowen's home page");

    Click(I.C(IdButtonCancel));
    const HWND Question = I.WaitForQuestion(L"Exit Installer");
    ASSERT_NE(Question, nullptr);
    Click(FindControl(Question, IDYES));
    EXPECT_EQ(I.Program->WaitForExit(), 1602) << "cancelled before anything was done";
}

TEST(InstallerWizard, CloseQuestionNoKeepsThePageYesEndsTheProgram)
{
    TInstaller I(L"CorvelE2E-Close");
    I.ClickAndWait(IdCheckBoxLicense, [&] { return Enabled(I.C(IdButtonNext)); });
    I.ClickAndWait(IdButtonNext, [&] { return I.OnPage(IdTabSheetConfiguration) && Enabled(I.C(IdButtonNext)); });

    RequestClose(I.Form);
    HWND Question = I.WaitForQuestion(L"Exit Installer");
    ASSERT_NE(Question, nullptr);
    EXPECT_NE(FindControl(Question, IDYES), nullptr);
    Click(FindControl(Question, IDNO));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(Question); }));
    EXPECT_TRUE(I.OnPage(IdTabSheetConfiguration));
    EXPECT_TRUE(Enabled(I.C(IdButtonBack)));
    EXPECT_TRUE(Enabled(I.C(IdButtonNext)));
    EXPECT_TRUE(Enabled(I.C(IdButtonCancel)));

    Click(I.C(IdButtonCancel));
    Question = I.WaitForQuestion(L"Exit Installer");
    ASSERT_NE(Question, nullptr);
    Click(FindControl(Question, IDYES));
    EXPECT_EQ(I.Program->WaitForExit(), 1602) << "cancelled before anything was done";
    EXPECT_FALSE(FolderExists(I.WorkingFolder));
}

TEST(InstallerWizard, EnterPressesTheDefaultButtonAndNothingWhileItIsDisabled)
{
    TInstaller I(L"CorvelE2E-Enter");
    // Focus starts on the licence box; Next is the default button and disabled.
    PressKey(I.Form, VK_RETURN);
    // A click queued behind the key shows that the key has been handled: had Enter asked to
    // exit, the question's own loop would handle the click too, and the question would stand.
    I.ClickAndWait(IdCheckBoxLicense, [&] { return Enabled(I.C(IdButtonNext)); });
    EXPECT_EQ(I.Program->FindTopWindow(L"", L"Exit Installer"), nullptr);
    EXPECT_TRUE(I.OnPage(IdTabSheetLicense));

    PressKey(I.Form, VK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return I.OnPage(IdTabSheetConfiguration) && Enabled(I.C(IdButtonNext)); }));
    PressKey(I.Form, VK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return I.OnPage(IdTabSheetHyperV) && Enabled(I.C(IdButtonNext)); }));

    // Esc stays a close request.
    PressKey(I.Form, VK_ESCAPE);
    HWND Question = I.WaitForQuestion(L"Exit Installer");
    ASSERT_NE(Question, nullptr);
    Click(FindControl(Question, IDNO));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(Question); }));
    EXPECT_TRUE(I.OnPage(IdTabSheetHyperV));
    RequestClose(I.Form);
    Question = I.WaitForQuestion(L"Exit Installer");
    ASSERT_NE(Question, nullptr);
    Click(FindControl(Question, IDYES));
    EXPECT_EQ(I.Program->WaitForExit(), 1602) << "cancelled before anything was done";
}

// The one whole run on the product's own pause: the other tests ask for none.
TEST(InstallerWizard, NoInstallationDoNothingRunsToCompletion)
{
    TAdministratorsSetting RealPause(STATUS_PAUSE_SETTING, std::nullopt);
    TInstaller I(L"CorvelE2E-Nothing");
    I.GoToHyperVPage(IdRadioButtonConfigNone);
    EXPECT_TRUE(FolderExists(I.WorkingFolder));

    const ULONGLONG Executed = GetTickCount64();
    Click(I.C(IdButtonNext));
    ASSERT_TRUE(WaitUntil([&] { return I.OnPage(IdTabSheetInstallation); }));
    EXPECT_FALSE(Enabled(I.C(IdButtonBack)));
    EXPECT_FALSE(Enabled(I.C(IdButtonCancel)));
    EXPECT_EQ(TextOf(I.C(IdButtonNext)), L"Execute");

    // A close request during the run is refused without a question.
    RequestClose(I.Form);
    Sleep(700);
    EXPECT_EQ(I.Program->FindTopWindow(L"", L"Exit Installer"), nullptr);
    EXPECT_TRUE(I.Program->Running());

    ASSERT_TRUE(WaitUntil([&] { return I.Completed(); }, 60000));
    // The completion page comes only after the status line's pause of twenty times 100 ms.
    EXPECT_GE(GetTickCount64() - Executed, 2000u);
    EXPECT_EQ(I.LogWithoutThePC(), (std::vector<std::wstring>{L"Info: installer is running in normal mode.",
                                                              L"Info: append \"--debug\" to start in debug mode.",
                                                              L"Step 14 / 14 : Installation completed!"}));
    EXPECT_EQ(TextOf(I.C(IdPanelStatus)), L"Step 14 / 14 : Installation completed!");
    EXPECT_EQ(SendMessageW(I.C(IdProgressBar), PBM_GETPOS, 0, 0), 1400);
    EXPECT_FALSE(Visible(I.C(IdLabelRecommendReboot)));
    {
        // The hidden reboot advice leaves no gap: the log file's link follows the description
        // at the page's gap and its own extra 10 pixels (at 96 DPI).
        auto RectOf = [&](TControlId Id) {
            RECT R{};
            GetWindowRect(I.C(Id), &R);
            return R;
        };
        const RECT Title = RectOf(IdLabelComplete), Desc = RectOf(IdLabelCompleteDesc),
                   Link = RectOf(IdLabelCompleteLogFile);
        EXPECT_EQ(Link.top - Desc.bottom, (Desc.top - Title.bottom) + 10);
    }
    EXPECT_FALSE(Visible(I.C(IdButtonBack)));
    EXPECT_FALSE(Visible(I.C(IdButtonNext)));
    EXPECT_EQ(TextOf(I.C(IdButtonCancel)), L"Finish");
    EXPECT_TRUE(Enabled(I.C(IdButtonCancel)));
    EXPECT_FALSE(Visible(I.C(IdMemoOutput))) << "no log on the completion page in normal mode";
    // The log file for support: its path on the completion page, every status line in it.
    const std::wstring Shown = TextOf(I.C(IdLabelCompleteLogFile));
    ASSERT_EQ(Shown.rfind(L"Log file: ", 0), 0u);
    EXPECT_TRUE(Visible(I.C(IdLabelCompleteLogFile)));
    const std::string LogFile = ReadBytes(Shown.substr(10));
    EXPECT_NE(LogFile.find("Step 14 / 14 : Installation completed!\r\n"), std::string::npos) << LogFile;
    EXPECT_NE(LogFile.find("Info: installer is running in normal mode.\r\n"), std::string::npos) << LogFile;

    Click(I.C(IdButtonCancel));
    EXPECT_EQ(I.Program->WaitForExit(), 0);
    EXPECT_FALSE(FolderExists(I.WorkingFolder));
}

TEST(InstallerWizard, DebugModeCaptionLogAndKeptFolder)
{
    TInstaller I(L"CorvelE2E-Debug", L"--debug=yes");
    EXPECT_EQ(TextOf(I.Form), L"Corvel Installer [DEBUG MODE]");
    EXPECT_EQ(I.LogWithoutThePC(), std::vector<std::wstring>{L"Info: installer is running in debug mode."});
    I.GoToHyperVPage(IdRadioButtonConfigNone, IdRadioButtonHyperVDisable);
    I.RunToCompletion();
    EXPECT_TRUE(Visible(I.C(IdMemoOutput)));
    EXPECT_TRUE(IsChild(I.C(IdTabSheetComplete), I.C(IdMemoOutput))) << "the log is on the completion page";
    // Wine's ver is not Windows 10's: the script stops at its version check, changing nothing,
    // and no restart is recommended for it.
    EXPECT_NE(
        TextOf(I.C(IdMemoOutput))
            .find(L"Info: the Hyper-V disable script changed nothing on this Windows; it needs no restart for it."),
        std::wstring::npos);
    EXPECT_FALSE(Visible(I.C(IdLabelRecommendReboot)));
    RequestClose(I.Form); // the close box on the completion page: no question
    EXPECT_EQ(I.Program->WaitForExit(), 0);
    EXPECT_TRUE(FolderExists(I.WorkingFolder));
    DeleteTree(I.WorkingFolder);
}

TEST(InstallerWizard, DebugOptionsThatDoNotSwitchDebugMode)
{
    TInstaller I(L"CorvelE2E-NoDebug", L"-Debug /debug debug -debug=1 --DEBUG");
    EXPECT_EQ(TextOf(I.Form), L"Corvel Installer");
    RequestClose(I.Form);
    HWND Question = I.WaitForQuestion(L"Exit Installer");
    ASSERT_NE(Question, nullptr);
    Click(FindControl(Question, IDYES));
    EXPECT_EQ(I.Program->WaitForExit(), 1602) << "cancelled before anything was done";
}

// Closes the wizard through its close question.
void CloseWizard(TInstaller& I)
{
    RequestClose(I.Form);
    HWND Question = I.WaitForQuestion(L"Exit Installer");
    ASSERT_NE(Question, nullptr);
    Click(FindControl(Question, IDYES));
    EXPECT_EQ(I.Program->WaitForExit(), 1602) << "cancelled before anything was done";
}

bool HasLogLine(const TInstaller& I, const std::wstring& Line)
{
    const auto Log = I.Log();
    return std::find(Log.begin(), Log.end(), Line) != Log.end();
}

// Each run works in a folder of its own, new, with an unpredictable name in the Windows folder's
// Temp: a folder of the user's with a copy of an old installer's mark, at the place that once
// was the working folder, is never adopted or touched, and neither is an installer saved as
// "....exe" able to make the run work in its parent.
TEST(InstallerWizard, EachRunWorksInAFolderOfItsOwn)
{
    const std::map<std::wstring, std::string> Documents = {
        {L"\\CorvelInstaller-working-folder.mark", ""}, {L"\\letter.txt", "my letter"}, {L"\\vbox.exe", "not ours"}};
    const std::wstring Forged = LocalAppData() + L"\\CorvelE2E-Forged";
    DeleteTree(Forged);
    CreateDirectoryW(Forged.c_str(), nullptr);
    for (const auto& [Name, Bytes] : Documents)
        WriteBytes(Forged + Name, Bytes);
    const auto Before = WorkingFoldersNow();
    for (const wchar_t* Name : {L"CorvelE2E-Forged", L"..."}) {
        SCOPED_TRACE(CorvelUtils::WideToUtf8(Name));
        TInstaller I(Name);
        ASSERT_NE(I.Form, nullptr);
        wchar_t Windows[MAX_PATH] = {};
        GetSystemWindowsDirectoryW(Windows, MAX_PATH);
        const std::wstring Prefix = std::wstring(Windows) + L"\\Temp\\CorvelInstaller-";
        ASSERT_EQ(I.WorkingFolder.rfind(Prefix, 0), 0u) << CorvelUtils::WideToUtf8(I.WorkingFolder);
        EXPECT_EQ(I.WorkingFolder.size(), Prefix.size() + 16);
        EXPECT_EQ(I.WorkingFolder.find_first_not_of(L"0123456789abcdef", Prefix.size()), std::wstring::npos);
        EXPECT_TRUE(FolderExists(I.WorkingFolder));
        // While the wizard runs, nobody can rename the folder it works in.
        EXPECT_FALSE(MoveFileW(I.WorkingFolder.c_str(), (I.WorkingFolder + L".moved").c_str()));
        // Its access list and owner were set without a failure. (Wine answers the calls but keeps
        // neither and enforces no access list; the list itself is tested natively.)
        for (const auto& Line : I.Log())
            EXPECT_EQ(Line.find(L"could not be protected"), std::wstring::npos) << CorvelUtils::WideToUtf8(Line);
        CloseWizard(I);
        EXPECT_FALSE(FolderExists(I.WorkingFolder)) << "removed at the end";
    }
    for (const auto& [Name, Bytes] : Documents)
        EXPECT_EQ(ReadBytes(Forged + Name), Bytes) << CorvelUtils::WideToUtf8(Name);
    EXPECT_EQ(NewWorkingFolders(Before), std::vector<std::wstring>{}) << "nothing left behind";
    DeleteTree(Forged);
}

// A link planted in the working folder during the run: the removal at the end never follows it.
TEST(InstallerWizard, ALinkInTheWorkingFolderIsNeverFollowed)
{
    // A new target each run: a link left by an earlier run cannot be removed under Wine.
    const std::wstring Target = FreshFolder(L"link-target-" + std::to_wstring(GetTickCount64()));
    WriteBytes(Target + L"precious.txt", "must survive");
    TInstaller I(L"CorvelE2E-Link");
    ASSERT_NE(I.Form, nullptr);
    MakeHostLink(Target, I.WorkingFolder + L"\\zz-link");
    ASSERT_TRUE(IsReparsePoint(I.WorkingFolder + L"\\zz-link"));
    CloseWizard(I);
    EXPECT_EQ(ReadBytes(Target + L"precious.txt"), "must survive");
    // Under Wine the run cannot tell the host's link from a folder, so it left its folder with the
    // link in it: gone now, so that no later run meets it.
    RemoveHostLink(I.WorkingFolder + L"\\zz-link");
    RemoveDirectoryW(I.WorkingFolder.c_str());
    DeleteTree(Target);
}

// On a PC that may not run Corvel's machines (this build machine is a virtual machine without
// nested virtualization), the wizard asks before its first page: No ends with 1602 and nothing
// changed; unattended, the same finding is a warning in the log and the run goes on.
TEST(InstallerWizard, APCThatMayNotRunTheMachinesIsAskedAboutFirst)
{
    CreateDirectoryW(L"C:\\corvel-tests\\e2e", nullptr);
    const std::wstring Exe = L"C:\\corvel-tests\\e2e\\CorvelE2E-Readiness.exe";
    CopyFileOrFail(OwnFolder() + L"CorvelInstaller.exe", Exe);
    const std::wstring Log = L"C:\\corvel-tests\\e2e\\CorvelE2E-Readiness.log";
    const auto Before = WorkingFoldersNow();
    std::wstring Concern;
    {
        DeleteFileW(Log.c_str());
        TProgram Wizard(Exe, L"/log=" + Log);
        HWND Question = nullptr;
        ASSERT_TRUE(WaitUntil([&] {
            Question = Wizard.FindTopWindow(L"#32770", L"Corvel Installer");
            return Question || Wizard.FindTopWindow(L"TInstallerForm");
        }));
        if (!Question)
            GTEST_SKIP() << "nothing on this PC keeps Corvel's machines from running: no question to ask";
        const std::wstring Text = TextOfControls(Question);
        EXPECT_NE(Text.find(L"Install Corvel anyway?"), std::wstring::npos) << CorvelUtils::WideToUtf8(Text);
        EXPECT_NE(FindControl(Question, IDNO), nullptr);
        EXPECT_EQ(FindControl(Question, IDCLOSE), nullptr);
        Concern = TextOf(FindControl(Question, 1000));
        Concern = Concern.substr(0, Concern.find(L"\r\n"));
        Click(FindControl(Question, IDNO));
        EXPECT_EQ(Wizard.WaitForExit(), 1602) << "cancelled by the person";
        const std::string Logged = ReadBytes(Log);
        EXPECT_NE(Logged.find("\r\nInfo: this PC: x64, "), std::string::npos) << Logged;
        EXPECT_NE(Logged.find("Info: the installation was not started: this PC may not run Corvel's virtual machines."),
                  std::string::npos)
            << Logged;
        EXPECT_EQ(Logged.find("Step "), std::string::npos) << "nothing was done";
    }
    EXPECT_EQ(NewWorkingFolders(Before), std::vector<std::wstring>{}) << "nothing left behind";
    {
        DeleteFileW(Log.c_str());
        TProgram Quiet(Exe, L"/quiet /acceptlicense /type=none /log=" + Log);
        EXPECT_EQ(Quiet.WaitForExit(20000), 0);
        const std::string Logged = ReadBytes(Log);
        EXPECT_NE(Logged.find("Warning: " + CorvelUtils::WideToUtf8(Concern)), std::string::npos) << Logged;
        EXPECT_NE(Logged.find("Step 14 / 14 : Installation completed!"), std::string::npos) << Logged;
    }
}

namespace {

// The organisation's policy for Memory Integrity and virtualization-based security, set for the
// life of the object.
class TDeviceGuardPolicy {
public:
    TDeviceGuardPolicy()
    {
        const DWORD One = 1;
        RegSetKeyValueW(HKEY_LOCAL_MACHINE, KEY, L"EnableVirtualizationBasedSecurity", REG_DWORD, &One, sizeof One);
    }
    ~TDeviceGuardPolicy() { RegDeleteKeyExW(HKEY_LOCAL_MACHINE, KEY, KEY_WOW64_64KEY, 0); }
    TDeviceGuardPolicy(const TDeviceGuardPolicy&) = delete;
    TDeviceGuardPolicy& operator=(const TDeviceGuardPolicy&) = delete;

private:
    static constexpr const wchar_t* KEY = L"SOFTWARE\\Policies\\Microsoft\\Windows\\DeviceGuard";
};

const std::wstring POLICY_LOCK = L"Memory Integrity or virtualization-based security is set by your organisation's "
                                 L"policy: it is the organisation's setting, and \"Disable Hyper-V\" will not hold.";

} // namespace

// Where the organisation's policy sets Memory Integrity, "Disable Hyper-V" cannot make it stick:
// the Hyper-V page says so above its choices, and an unattended run asked to disable logs it.
// (Windows' own hypervisor never runs under Wine: its page line is shown natively only.)
TEST(InstallerWizard, TheHyperVPageSaysWhenTheOrganisationLockedMemoryIntegrity)
{
    {
        TInstaller Plain(L"CorvelE2E-NoPolicy");
        ASSERT_NE(Plain.Form, nullptr);
        Plain.GoToHyperVPage();
        EXPECT_FALSE(Visible(Plain.C(IdLabelHyperVReadiness))) << "nothing to say";
    }
    const TDeviceGuardPolicy Policy;
    {
        TInstaller I(L"CorvelE2E-Policy");
        ASSERT_NE(I.Form, nullptr);
        I.GoToHyperVPage();
        EXPECT_TRUE(Visible(I.C(IdLabelHyperVReadiness)));
        EXPECT_EQ(TextOf(I.C(IdLabelHyperVReadiness)), POLICY_LOCK);
        EXPECT_NE(ThePC(I).find(L"; Memory Integrity or virtualization-based security set by the organisation's "
                                L"policy"),
                  std::wstring::npos)
            << CorvelUtils::WideToUtf8(ThePC(I));
    }
    CreateDirectoryW(L"C:\\corvel-tests\\e2e", nullptr);
    const std::wstring Exe = L"C:\\corvel-tests\\e2e\\CorvelE2E-Policy.exe";
    CopyFileOrFail(OwnFolder() + L"CorvelInstaller.exe", Exe);
    const std::wstring Log = L"C:\\corvel-tests\\e2e\\CorvelE2E-Policy.log";
    for (const wchar_t* HyperV : {L"disable", L"nothing"}) {
        DeleteFileW(Log.c_str());
        TProgram Quiet(Exe, L"/quiet /acceptlicense /type=none /hyperv=" + std::wstring(HyperV) + L" /log=" + Log);
        Quiet.WaitForExit(60000);
        const std::string Logged = ReadBytes(Log);
        EXPECT_EQ(Logged.find("Warning: " + CorvelUtils::WideToUtf8(POLICY_LOCK)) != std::string::npos,
                  std::wstring(HyperV) == L"disable")
            << Logged;
    }
}

namespace {

// A high-contrast black colour scheme in the prefix's system colours (which Wine reads when a
// program starts; its SPI_SETHIGHCONTRAST does nothing), for the life of the object.
class THighContrastBlack {
public:
    THighContrastBlack()
    {
        for (const auto& [Name, Value] : SCHEME) {
            wchar_t Before[64] = {};
            DWORD Bytes = sizeof Before;
            Saved.emplace_back(Name, RegGetValueW(HKEY_CURRENT_USER, KEY, Name, RRF_RT_REG_SZ, nullptr, Before,
                                                  &Bytes) == ERROR_SUCCESS
                                         ? std::optional<std::wstring>(Before)
                                         : std::nullopt);
            RegSetKeyValueW(HKEY_CURRENT_USER, KEY, Name, REG_SZ, Value,
                            static_cast<DWORD>((wcslen(Value) + 1) * sizeof(wchar_t)));
        }
    }
    ~THighContrastBlack()
    {
        for (const auto& [Name, Before] : Saved)
            if (Before)
                RegSetKeyValueW(HKEY_CURRENT_USER, KEY, Name, REG_SZ, Before->c_str(),
                                static_cast<DWORD>((Before->size() + 1) * sizeof(wchar_t)));
            else
                RegDeleteKeyValueW(HKEY_CURRENT_USER, KEY, Name);
    }
    THighContrastBlack(const THighContrastBlack&) = delete;
    THighContrastBlack& operator=(const THighContrastBlack&) = delete;

private:
    static constexpr const wchar_t* KEY = L"Control Panel\\Colors";
    static constexpr std::pair<const wchar_t*, const wchar_t*> SCHEME[] = {
        {L"ButtonFace", L"0 0 0"},       {L"ButtonText", L"255 255 255"}, {L"Window", L"0 0 0"},
        {L"WindowText", L"255 255 255"}, {L"GrayText", L"63 242 63"},     {L"HotTrackingColor", L"255 255 0"},
    };
    std::vector<std::pair<const wchar_t*, std::optional<std::wstring>>> Saved;
};

// How many of Control's pixels on the screen have the colour Rgb, read in one copy of its area.
int PixelsOf(HWND Control, COLORREF Rgb)
{
    RECT R;
    GetWindowRect(Control, &R);
    const int W = R.right - R.left, H = R.bottom - R.top;
    if (W <= 0 || H <= 0)
        return 0;
    const HDC Screen = GetDC(nullptr);
    const HDC Memory = CreateCompatibleDC(Screen);
    const HBITMAP Bitmap = CreateCompatibleBitmap(Screen, W, H);
    const HGDIOBJ Old = SelectObject(Memory, Bitmap);
    BitBlt(Memory, 0, 0, W, H, Screen, R.left, R.top, SRCCOPY);
    SelectObject(Memory, Old);
    BITMAPINFO Info{};
    Info.bmiHeader = {sizeof(BITMAPINFOHEADER), W, -H, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<DWORD> Pixels(static_cast<std::size_t>(W) * static_cast<std::size_t>(H));
    GetDIBits(Memory, Bitmap, 0, static_cast<UINT>(H), Pixels.data(), &Info, DIB_RGB_COLORS);
    DeleteObject(Bitmap);
    DeleteDC(Memory);
    ReleaseDC(nullptr, Screen);
    // A DIB keeps blue in its lowest byte, a COLORREF red.
    const DWORD Wanted = (GetRValue(Rgb) << 16) | (GetGValue(Rgb) << 8) | GetBValue(Rgb);
    return static_cast<int>(
        std::count_if(Pixels.begin(), Pixels.end(), [Wanted](DWORD P) { return (P & 0x00FFFFFF) == Wanted; }));
}

} // namespace

// With a black high-contrast scheme, every label is drawn in the scheme's text colour on its
// background: before, the kit set only the background and the text stayed black on black.
TEST(InstallerWizard, HighContrastBlackKeepsEveryTextVisible)
{
    const THighContrastBlack Scheme;
    TInstaller I(L"CorvelE2E-Contrast");
    ASSERT_NE(I.Form, nullptr);
    SetForegroundWindow(I.Form);
    ASSERT_TRUE(WaitUntil([&] { return PixelsOf(I.C(IdLabelLicenseDesc), RGB(0, 0, 0)) > 0; }, 5000));
    for (const TControlId Id : {IdLabelLicense, IdLabelLicenseDesc, IdCheckBoxLicense}) {
        SCOPED_TRACE(static_cast<int>(Id));
        EXPECT_GT(PixelsOf(I.C(Id), RGB(255, 255, 255)), 20) << "the text in the scheme's white";
        EXPECT_GT(PixelsOf(I.C(Id), RGB(0, 0, 0)), 20) << "on the scheme's black";
    }
    // The licence text: the window's colours, white on black in this scheme.
    EXPECT_GT(PixelsOf(I.C(IdMemoLicense), RGB(255, 255, 255)), 20);
}

// Tab and Shift+Tab leave the licence text, typed as a person types them: the text hands them to
// the window, which moves the focus on, never keeps it.
TEST(InstallerWizard, TabAndShiftTabLeaveTheLicenceText)
{
    TInstaller I(L"CorvelE2E-Tab");
    ASSERT_NE(I.Form, nullptr);
    SetForegroundWindow(I.Form);
    const HWND Memo = I.C(IdMemoLicense), Box = I.C(IdCheckBoxLicense);
    ClickAsPerson(Memo);
    ASSERT_TRUE(WaitUntil([&] { return FocusedControl(I.Form) == Memo; }, 5000)) << "the text has the focus";
    TypeKey(VK_TAB);
    EXPECT_TRUE(WaitUntil([&] { return FocusedControl(I.Form) == Box; }, 5000)) << "Tab moves on to the tick box";
    TypeKey(VK_TAB, true);
    EXPECT_TRUE(WaitUntil([&] { return FocusedControl(I.Form) == Memo; }, 5000)) << "Shift+Tab back to the text";
    TypeKey(VK_TAB, true);
    EXPECT_TRUE(WaitUntil(
        [&] {
            const HWND Focus = FocusedControl(I.Form);
            return Focus && Focus != Memo && IsChild(I.Form, Focus);
        },
        5000))
        << "Shift+Tab leaves the text the other way too";
}

namespace {

// Every control a person reaches by Tab, and every progress bar, of Page's visible part: each
// must have a name a screen reader can speak.
void ExpectEveryControlNamed(HWND Page, const char* Where)
{
    struct TFound {
        std::vector<HWND> Controls;
    } Found;
    EnumChildWindows(
        Page,
        [](HWND H, LPARAM P) {
            wchar_t Class[32] = {};
            GetClassNameW(H, Class, 32);
            const bool TabStop = GetWindowLongPtrW(H, GWL_STYLE) & WS_TABSTOP;
            const bool Keyed = lstrcmpiW(Class, L"Button") == 0 || lstrcmpiW(Class, L"SysLink") == 0;
            if (IsWindowVisible(H) && (TabStop || Keyed || lstrcmpiW(Class, PROGRESS_CLASSW) == 0))
                reinterpret_cast<TFound*>(P)->Controls.push_back(H);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&Found));
    EXPECT_FALSE(Found.Controls.empty()) << Where;
    for (const HWND H : Found.Controls)
        EXPECT_FALSE(NameByWindowsRule(H).empty()) << Where << ": control " << GetDlgCtrlID(H) << " has no name";
}

// The part of Control that its page's scroll box shows, in the box's client pixels: none
// when it lies outside.
bool ShownWhole(HWND Box, HWND Control)
{
    RECT Client, R;
    GetClientRect(Box, &Client);
    GetWindowRect(Control, &R);
    MapWindowPoints(nullptr, Box, reinterpret_cast<POINT*>(&R), 2);
    return R.top >= Client.top && R.bottom <= Client.bottom;
}

} // namespace

// A screen reader hears a name for every control of the choosing pages, the licence text by its
// heading; Alt keys press what they name; Tab reaches the links; a radio chosen by arrow is
// scrolled into view with its description. Keys are typed as a person types them.
TEST(InstallerWizard, NamesAltKeysAndLinksOfTheChoosingPages)
{
    TInstaller I(L"CorvelE2E-Named");
    ASSERT_NE(I.Form, nullptr);
    SetForegroundWindow(I.Form);
    ClickAsPerson(I.C(IdMemoLicense));
    ASSERT_TRUE(WaitUntil([&] { return FocusedControl(I.Form) == I.C(IdMemoLicense); }, 5000));
    EXPECT_EQ(NameByWindowsRule(I.C(IdMemoLicense)), L"License Agreement");
    ExpectEveryControlNamed(I.C(IdTabSheetLicense), "licence page");
    TypeKey('A', false, true);
    ASSERT_TRUE(WaitUntil([&] { return Checked(I.C(IdCheckBoxLicense)); }, 5000)) << "Alt+A accepts the licence";
    TypeKey('N', false, true);
    ASSERT_TRUE(WaitUntil([&] { return I.OnPage(IdTabSheetConfiguration); }, 5000)) << "Alt+N is Next";
    TypeKey('O', false, true);
    ASSERT_TRUE(WaitUntil([&] { return Checked(I.C(IdRadioButtonConfigNone)); }, 5000)) << "Alt+O: No Installation";
    ExpectEveryControlNamed(I.C(IdTabSheetConfiguration), "configuration page");
    TypeKey('N', false, true);
    ASSERT_TRUE(WaitUntil([&] { return I.OnPage(IdTabSheetHyperV); }, 5000));
    ExpectEveryControlNamed(I.C(IdTabSheetHyperV), "Hyper-V page");

    // Tab goes through the five links, each shown when it has the focus.
    const HWND Box = I.C(IdHyperVScrollBox);
    for (const TControlId Link :
         {IdLabelConfigHyperVLinkGreenTurtle, IdLabelConfigHyperVLinkHostOS, IdLabelConfigHyperVLinkTallowen,
          IdLabelConfigHyperVLinkUSBInstall, IdLabelConfigHyperVLinkCorvelHost}) {
        for (int Tabs = 0; Tabs < 8 && FocusedControl(I.Form) != I.C(Link); ++Tabs) {
            const HWND Before = FocusedControl(I.Form);
            TypeKey(VK_TAB);
            WaitUntil([&] { return FocusedControl(I.Form) != Before; }, 5000);
        }
        ASSERT_EQ(FocusedControl(I.Form), I.C(Link)) << "Tab reaches link " << Link;
        EXPECT_TRUE(ShownWhole(Box, I.C(Link))) << Link;
    }
    // On to the choice, then down by arrow to its last: the radio and its description in view.
    const HWND DoNothing = I.C(IdRadioButtonHyperVDoNothing);
    for (int Tabs = 0; Tabs < 4 && FocusedControl(I.Form) != DoNothing; ++Tabs) {
        const HWND Before = FocusedControl(I.Form);
        TypeKey(VK_TAB);
        WaitUntil([&] { return FocusedControl(I.Form) != Before; }, 5000);
    }
    ASSERT_EQ(FocusedControl(I.Form), DoNothing);
    TypeKey(VK_DOWN);
    TypeKey(VK_DOWN);
    ASSERT_TRUE(WaitUntil([&] { return Checked(I.C(IdRadioButtonHyperVReEnable)); }, 5000));
    EXPECT_TRUE(WaitUntil([&] { return ShownWhole(Box, I.C(IdLabelHyperVReEnableDesc)); }, 5000))
        << "the chosen radio's description is scrolled into view with it";
    TypeKey(VK_UP);
    TypeKey(VK_UP);
    ASSERT_TRUE(WaitUntil([&] { return Checked(DoNothing); }, 5000));

    Click(I.C(IdButtonCancel));
    const HWND Question = I.WaitForQuestion(L"Exit Installer");
    ASSERT_NE(Question, nullptr);
    Click(FindControl(Question, IDYES));
    EXPECT_EQ(I.Program->WaitForExit(), 1602);
}

// Folders a run made on the way to the parent given with /folder go with its working folder,
// down to the first that already stood; with --debug they stay with the kept folder.
TEST(InstallerWizard, FoldersMadeOnTheWayToTheParentAreRemovedAtTheEnd)
{
    const std::wstring Stood = FreshFolder(L"made-on-the-way-" + std::to_wstring(GetTickCount64()));
    CreateDirectoryW(L"C:\\corvel-tests\\e2e", nullptr);
    const std::wstring Exe = L"C:\\corvel-tests\\e2e\\CorvelE2E-MadeOnTheWay.exe";
    CopyFileOrFail(OwnFolder() + L"CorvelInstaller.exe", Exe);
    const std::wstring Log = L"C:\\corvel-tests\\e2e\\CorvelE2E-MadeOnTheWay.log";
    {
        TProgram Quiet(Exe, L"/quiet /acceptlicense /type=none /folder=" + Stood + L"a\\b /log=" + Log);
        EXPECT_EQ(Quiet.WaitForExit(20000), 0);
    }
    EXPECT_NE(ReadBytes(Log).find("Working folder: " + CorvelUtils::WideToUtf8(Stood) + "a\\b\\CorvelInstaller-"),
              std::string::npos)
        << "the run worked there";
    EXPECT_FALSE(FolderExists(Stood + L"a"));
    EXPECT_TRUE(FolderExists(Stood)) << "what stood before stays";
    {
        TProgram Debug(Exe, L"/quiet /acceptlicense /type=none --debug /folder=" + Stood + L"c\\d /log=" + Log);
        EXPECT_EQ(Debug.WaitForExit(20000), 0);
    }
    EXPECT_TRUE(FolderExists(Stood + L"c\\d"));
    DeleteTree(Stood);
}

// A parent whose way passes through a link, given with /folder: refused before anything is made
// there, in the wizard with a question, unattended with its exit code.
TEST(InstallerWizard, AParentReachedThroughALinkIsRefused)
{
    const std::wstring Target = FreshFolder(L"parent-target-" + std::to_wstring(GetTickCount64()));
    const std::wstring Link = L"C:\\corvel-tests\\parent-link-" + std::to_wstring(GetTickCount64());
    MakeHostLink(Target, Link);
    ASSERT_TRUE(IsReparsePoint(Link));
    const auto Before = WorkingFoldersNow();
    {
        CreateDirectoryW(L"C:\\corvel-tests\\e2e", nullptr);
        const std::wstring Exe = L"C:\\corvel-tests\\e2e\\CorvelE2E-LinkedParent.exe";
        CopyFileOrFail(OwnFolder() + L"CorvelInstaller.exe", Exe);
        TProgram Wizard(Exe, L"/folder=" + Link + L"\\sub");
        HWND Question = Wizard.WaitForWindow(L"#32770", L"Corvel Installer", 10000);
        ASSERT_NE(Question, nullptr);
        const std::wstring Text = TextOfControls(Question);
        EXPECT_NE(Text.find(L"is a link to another place"), std::wstring::npos) << CorvelUtils::WideToUtf8(Text);
        EXPECT_EQ(Wizard.FindTopWindow(L"TInstallerForm"), nullptr);
        Click(FindControl(Question, IDCLOSE));
        EXPECT_EQ(Wizard.WaitForExit(), 0);

        const std::wstring Log = L"C:\\corvel-tests\\e2e\\CorvelE2E-LinkedParent.log";
        DeleteFileW(Log.c_str());
        TProgram Quiet(Exe, L"/quiet /acceptlicense /folder=" + Link + L"\\sub /log=" + Log);
        EXPECT_EQ(Quiet.WaitForExit(20000), 1603);
        const std::string Logged = ReadBytes(Log);
        EXPECT_NE(Logged.find("is a link to another place, which can be pointed elsewhere."), std::string::npos)
            << Logged;
        EXPECT_EQ(Logged.find("Step "), std::string::npos) << "no step ran";
    }
    EXPECT_FALSE(FolderExists(Target + L"sub")) << "nothing made through the link";
    EXPECT_EQ(NewWorkingFolders(Before), std::vector<std::wstring>{});
}

// A working folder on a share would have its payloads, run as administrator, served by the
// share's computer. /folder and /log on a share are refused before anything is made there, and
// so is a typed share or a relative typed folder; the wizard asks for another each time.
TEST(InstallerWizard, AFolderOnAShareOrARelativeOneIsRefused)
{
    const std::wstring Target = FreshFolder(L"share-target-" + std::to_wstring(GetTickCount64()));
    const std::wstring Share = MakeHostShare(L"share-" + std::to_wstring(GetTickCount64()), Target);
    ASSERT_NE(GetFileAttributesW(Share.c_str()), INVALID_FILE_ATTRIBUTES) << "Wine serves the test share";
    const auto Before = WorkingFoldersNow();
    CreateDirectoryW(L"C:\\corvel-tests\\e2e", nullptr);
    const std::wstring Exe = L"C:\\corvel-tests\\e2e\\CorvelE2E-Share.exe";
    CopyFileOrFail(OwnFolder() + L"CorvelInstaller.exe", Exe);
    const std::wstring Log = L"C:\\corvel-tests\\e2e\\CorvelE2E-Share.log";
    {
        DeleteFileW(Log.c_str());
        TProgram Quiet(Exe, L"/quiet /acceptlicense /folder=" + Share + L"\\sub /log=" + Log);
        EXPECT_EQ(Quiet.WaitForExit(20000), 1603);
        const std::string Logged = ReadBytes(Log);
        EXPECT_NE(Logged.find("is on another computer (a network path). The installer works only in folders on this "
                              "PC's own fixed drives"),
                  std::string::npos)
            << Logged;
        EXPECT_EQ(Logged.find("Step "), std::string::npos) << "no step ran";
    }
    {
        TProgram Quiet(Exe, L"/quiet /acceptlicense /log=" + Share + L"\\corvel.log");
        EXPECT_EQ(Quiet.WaitForExit(20000), 1622) << "no log on a share";
    }
    {
        TProgram Wizard(Exe, L"/folder=" + Share);
        const auto Answer = [&](const std::wstring& Typed, const wchar_t* Expected) {
            const HWND Question = Wizard.WaitForWindow(L"#32770", L"Corvel Installer", 10000);
            if (!Question)
                return false;
            const std::wstring Text = TextOfControls(Question);
            EXPECT_NE(Text.find(Expected), std::wstring::npos) << CorvelUtils::WideToUtf8(Text);
            if (Typed.empty()) {
                Click(FindControl(Question, IDCLOSE));
                return true;
            }
            Click(FindControl(Question, IDYES));
            const HWND Prompt = Wizard.WaitForWindow(L"TFolderPromptForm");
            if (!Prompt)
                return false;
            SetWindowTextW(FindControl(Prompt, IdEditFolder), Typed.c_str());
            Click(FindControl(Prompt, IdButtonFolderOK));
            return true;
        };
        EXPECT_TRUE(Answer(Share + L"\\typed", L"is on another computer (a network path)."));
        EXPECT_TRUE(Answer(L"corvel-tests\\relative", L"is on another computer (a network path)."));
        EXPECT_TRUE(Answer(L"", L"\"corvel-tests\\relative\" is not a full path: type the whole path of a folder"));
        EXPECT_EQ(Wizard.FindTopWindow(L"TInstallerForm"), nullptr);
        EXPECT_EQ(Wizard.WaitForExit(), 0);
    }
    EXPECT_FALSE(FolderExists(Target + L"sub")) << "nothing made on the share";
    EXPECT_FALSE(FolderExists(Target + L"typed"));
    EXPECT_EQ(GetFileAttributesW((Target + L"corvel.log").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(NewWorkingFolders(Before), std::vector<std::wstring>{});
}

TEST(InstallerWizard, ALinkOpensThroughTheDesktopShellNotWithTheInstallersRights)
{
    // Wine opens web addresses with its winebrowser; a stand-in in its place notes who started it.
    // The desktop's process may have started long before this test, with another environment:
    // the override goes into the prefix's registry, which Wine reads for each new process.
    TSystemToolSwap Browser(L"winebrowser.exe", OwnFolder() + L"corvel_tool_standin.exe");
    struct TNativeBrowser {
        HKEY Key = nullptr;
        TNativeBrowser()
        {
            RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\DllOverrides", 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                            &Key, nullptr);
            const wchar_t Native[] = L"native";
            RegSetValueExW(Key, L"winebrowser.exe", 0, REG_SZ, reinterpret_cast<const BYTE*>(Native), sizeof(Native));
        }
        ~TNativeBrowser()
        {
            RegDeleteValueW(Key, L"winebrowser.exe");
            RegCloseKey(Key);
        }
    } NativeBrowser;
    TJournal Journal(L"C:\\corvel-tests\\link-journal.txt");
    TInstaller I(L"CorvelE2E-Link-Label");
    I.GoToHyperVPage();
    // The link says where it leads; a click opens the address behind the words.
    const std::wstring Address = CorvelInstaller::HyperVLinkAddresses()[0];
    ASSERT_EQ(Address.rfind(L"https://", 0), 0u);
    EXPECT_EQ(TextOf(I.C(IdLabelConfigHyperVLinkGreenTurtle)), L"Tallowen: the VirtualBox green turtle issue");
    SetForegroundWindow(I.Form);
    ClickAsPerson(I.C(IdLabelConfigHyperVLinkGreenTurtle), true);
    // Either the desktop's shell (Wine's explorer) opens the address, or, when no shell answers
    // (under Wine its desktop process comes and goes between programs), the address is shown
    // for the user to open; the installer's log says which. The installer never starts the
    // browser itself, which on Windows would give the browser administrator rights.
    const std::wstring ByShell = L"Info: the desktop's shell opened " + Address + L".";
    const std::wstring Shown = L"Info: no desktop shell opened " + Address + L"; it is shown instead.";
    ASSERT_TRUE(WaitUntil([&] { return HasLogLine(I, ByShell) || HasLogLine(I, Shown); }));
    if (HasLogLine(I, Shown)) {
        HWND Box = I.Program->WaitForWindow(L"#32770", L"Corvel Installer", 10000);
        ASSERT_NE(Box, nullptr);
        const std::wstring Text = TextOfControls(Box);
        EXPECT_NE(Text.find(Address), std::wstring::npos) << CorvelUtils::WideToUtf8(Text);
        PostMessageW(Box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(Box); }));
    }
    for (const auto& Line : Journal.Lines()) {
        if (Line.rfind("winebrowser: parent ", 0) == 0) {
            EXPECT_EQ(Line, "winebrowser: parent explorer.exe") << "the browser was started by the installer";
        }
    }
    EXPECT_TRUE(I.OnPage(IdTabSheetHyperV));
    EXPECT_TRUE(Enabled(I.C(IdButtonNext)));
    CloseWizard(I);
}
