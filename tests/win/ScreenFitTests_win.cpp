// Every window of both programs on the screen this program runs on (tools/dev/screens.sh runs it
// on Xvfb screens of the sizes and scales laptops have): each lies inside its monitor's work
// area and no control of it is cut off; the wizard is walked from the licence to its end with
// the keyboard alone; Esc in a multi-line text never takes a page or its controls away.
#include "ApplianceStore.h"
#include "ProductFacts.h"
#include "InstallerDriver_win.h"
#include "StarterLayout.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace WinTest;

namespace {

const std::wstring VBOX_FOLDER = L"C:\\Program Files\\Oracle\\VirtualBox\\";

std::string Describe(const RECT& R)
{
    std::ostringstream S;
    S << R.left << "," << R.top << " to " << R.right << "," << R.bottom;
    return S.str();
}

bool Inside(const RECT& R, const RECT& Area)
{
    return R.left >= Area.left && R.top >= Area.top && R.right <= Area.right && R.bottom <= Area.bottom;
}

RECT WorkAreaOf(HWND Window)
{
    MONITORINFO Info{};
    Info.cbSize = sizeof(Info);
    GetMonitorInfoW(MonitorFromWindow(Window, MONITOR_DEFAULTTONEAREST), &Info);
    return Info.rcWork;
}

// A control inside a box that shows its scroll bar may lie beyond the box: it is scrolled to.
bool InsideScrollingBox(HWND Control)
{
    for (HWND A = GetParent(Control); A && (GetWindowLongPtrW(A, GWL_STYLE) & WS_CHILD); A = GetParent(A))
        if (GetWindowLongPtrW(A, GWL_STYLE) & WS_VSCROLL)
            return true;
    return false;
}

// The top-level window inside its monitor's work area, and each control that shows wholly inside
// its parents (so on the screen), unless a scroll bar brings it into view.
void ExpectFits(HWND TopLevel, const std::string& What)
{
    ASSERT_NE(TopLevel, nullptr) << What;
    const RECT Work = WorkAreaOf(TopLevel);
    RECT Window;
    GetWindowRect(TopLevel, &Window);
    EXPECT_TRUE(Inside(Window, Work)) << What << ": the window lies at " << Describe(Window) << ", the work area is "
                                      << Describe(Work);
    struct TCheck {
        const std::string* What;
        int Checked = 0;
    } Check{&What};
    EnumChildWindows(
        TopLevel,
        [](HWND H, LPARAM P) -> BOOL {
            auto* C = reinterpret_cast<TCheck*>(P);
            if (!IsWindowVisible(H) || InsideScrollingBox(H))
                return TRUE;
            RECT R, Parent;
            GetWindowRect(H, &R);
            GetClientRect(GetParent(H), &Parent);
            MapWindowPoints(GetParent(H), nullptr, reinterpret_cast<POINT*>(&Parent), 2);
            EXPECT_TRUE(Inside(R, Parent)) << *C->What << ": control " << GetDlgCtrlID(H) << " at " << Describe(R)
                                           << " is cut off by its parent at " << Describe(Parent);
            ++C->Checked;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&Check));
    EXPECT_GT(Check.Checked, 0) << What << ": no control was seen";
}

// Presses Key on the focused control and waits until the focus has moved on from it.
HWND PressAndFollowFocus(HWND Window, UINT Key)
{
    const HWND Before = FocusedControl(Window);
    PressKey(Window, Key);
    HWND After = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return (After = FocusedControl(Window)) != Before && After; }));
    return After;
}

// A store record and a stored appliance, as a fleet installation leaves them, with no machine
// registered: the starter opens its set-up window. Removed again afterwards.
class TStoreWithoutMachines {
public:
    TStoreWithoutMachines()
    {
        EXPECT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));
        for (const std::wstring Folder : {L"C:\\Program Files\\Oracle", L"C:\\Program Files\\Oracle\\VirtualBox",
                                          L"C:\\Program Files\\Corvel", L"C:\\Program Files\\Corvel\\Appliance"})
            CreateDirectoryW(Folder.c_str(), nullptr);
        CopyFileOrFail(OwnFolder() + L"corvel_vboxmanage_standin.exe", VBOX_FOLDER + L"VBoxManage.exe");
        WriteBytes(VBOX_FOLDER + L"standin-machines.txt", "");
        WriteBytes(Stored(), "not an appliance: the window only offers the set-up");
        HKEY Key = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, CorvelFacts::CORVEL_REGISTRY_KEY, 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &Key, nullptr);
        const ULONGLONG Size = 52;
        RegSetValueExW(Key, CorvelFacts::STORE_SIZE_VALUE, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&Size),
                       sizeof Size);
        const std::wstring Sha(64, L'0');
        RegSetValueExW(Key, CorvelFacts::STORE_SHA256_VALUE, 0, REG_SZ, reinterpret_cast<const BYTE*>(Sha.c_str()),
                       static_cast<DWORD>((Sha.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(Key);
    }
    ~TStoreWithoutMachines()
    {
        EXPECT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, CorvelFacts::CORVEL_REGISTRY_KEY, KEY_WOW64_64KEY, 0);
        DeleteTree(L"C:\\Program Files\\Corvel\\");
        DeleteFileW((VBOX_FOLDER + L"VBoxManage.exe").c_str());
        DeleteFileW((VBOX_FOLDER + L"standin-machines.txt").c_str());
    }
    static std::wstring Stored()
    {
        return L"C:\\Program Files\\" + std::wstring(CorvelFacts::APPLIANCE_STORE_IN_PROGRAM_FILES) +
               CorvelFacts::APPLIANCE_FILE;
    }
};

// A copy of Program (built beside this one) under a name of its own, so each test has its own
// settings and working folders.
std::wstring CopyOf(const std::wstring& Program, const std::wstring& Name)
{
    CreateDirectoryW(L"C:\\corvel-tests", nullptr);
    CreateDirectoryW(L"C:\\corvel-tests\\screens", nullptr);
    const std::wstring Exe = L"C:\\corvel-tests\\screens\\" + Name + L".exe";
    CopyFileOrFail(OwnFolder() + Program, Exe);
    return Exe;
}

} // namespace

// Licence, installation type and Hyper-V pages, the run and the completion page, with keys
// alone: Space ticks the licence box, Tab goes round the page in reading order, the arrows choose
// within the radio group, Enter presses Next, Execute and Finish. Esc in the licence text asks
// the close question; Esc in the details during the run does nothing.
TEST(Screens, TheWizardFitsAndIsWalkedToItsEndWithTheKeyboardAlone)
{
    TInstaller I(L"CorvelScreens");
    ASSERT_NE(I.Form, nullptr);
    ExpectFits(I.Form, "the licence page");

    PressKeyOn(I.C(IdMemoLicense), VK_ESCAPE);
    const HWND Question = I.WaitForQuestion(L"Exit Installer");
    ASSERT_NE(Question, nullptr) << "Esc in the licence text is the wizard's Esc";
    ExpectFits(Question, "the close question");
    PressKey(Question, VK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(Question); }));
    for (const TControlId Id : {IdTabSheetLicense, IdMemoLicense, IdCheckBoxLicense})
        EXPECT_TRUE(Visible(I.C(Id))) << "control " << Id << " is gone after Esc";

    ASSERT_EQ(FocusedControl(I.Form), I.C(IdCheckBoxLicense));
    PressKey(I.Form, VK_SPACE);
    ASSERT_TRUE(WaitUntil([&] { return Checked(I.C(IdCheckBoxLicense)) && Enabled(I.C(IdButtonNext)); }));
    PressKey(I.Form, VK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return I.OnPage(IdTabSheetConfiguration) && Enabled(I.C(IdButtonNext)); }));
    ExpectFits(I.Form, "the installation type page");

    // Round the page once: the chosen type, then Back, Next and Cancel, in reading order.
    std::vector<HWND> Round;
    for (int Press = 0; Press < 4; ++Press)
        Round.push_back(PressAndFollowFocus(I.Form, VK_TAB));
    const std::vector<HWND> Order = {I.C(IdRadioButtonConfigFull), I.C(IdButtonBack), I.C(IdButtonNext),
                                     I.C(IdButtonCancel)};
    const auto First = std::find(Round.begin(), Round.end(), Order[0]);
    ASSERT_NE(First, Round.end()) << "Tab never reached the installation types";
    std::rotate(Round.begin(), First, Round.end());
    EXPECT_EQ(Round, Order);
    while (FocusedControl(I.Form) != I.C(IdRadioButtonConfigFull))
        PressAndFollowFocus(I.Form, VK_TAB);
    PressAndFollowFocus(I.Form, VK_DOWN);
    PressAndFollowFocus(I.Form, VK_DOWN);
    EXPECT_TRUE(Checked(I.C(IdRadioButtonConfigNone)));
    PressKey(I.Form, VK_RETURN);
    ASSERT_TRUE(WaitUntil([&] { return I.OnPage(IdTabSheetHyperV) && Enabled(I.C(IdButtonNext)); }));
    ExpectFits(I.Form, "the Hyper-V page");
    EXPECT_TRUE(Checked(I.C(IdRadioButtonHyperVDoNothing)));
    EXPECT_EQ(TextOf(I.C(IdButtonNext)), L"Execute");

    // The details shown, then Execute, then Esc in the details: queued behind the Enter that
    // starts the run, the Esc is handled by the run's own message pump, during the run.
    Click(I.C(IdCheckBoxOutput));
    PressKey(I.Form, VK_RETURN);
    PressKeyOn(I.C(IdMemoOutput), VK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return I.Completed(); }, 120000));
    EXPECT_EQ(I.Program->FindTopWindow(L"", L"Exit Installer"), nullptr) << "Esc during the run asked to close";
    EXPECT_TRUE(IsWindow(I.C(IdMemoOutput)) && IsWindow(I.C(IdTabSheetInstallation)));
    EXPECT_EQ(I.Log().back(), L"Step 14 / 14 : Installation completed!");
    ExpectFits(I.Form, "the completion page");

    PressKey(I.Form, VK_RETURN);
    EXPECT_EQ(I.Program->WaitForExit(), 0) << "Enter on the completion page is Finish";
}

// The options, asked for with /?, in a window that fits the screen; a refused command line shows
// them too. Its text scrolls rather than runs off the screen.
TEST(Screens, TheOptionsWindowFits)
{
    for (const wchar_t* Arguments : {L"/?", L"/nosuchoption"}) {
        SCOPED_TRACE(CorvelUtils::WideToUtf8(Arguments));
        TProgram Help(CopyOf(L"CorvelInstaller.exe", L"CorvelScreensHelp"), Arguments);
        const HWND Window = Help.WaitForWindow(L"TTextForm", CorvelFacts::INSTALLER_TITLE);
        ExpectFits(Window, "the options window");
        PressKey(Window, VK_ESCAPE);
        EXPECT_EQ(Help.WaitForExit(), std::wstring(Arguments) == L"/?" ? 0 : 87);
    }
}

// Tab and Shift+Tab, typed, leave each multi-line text of the windows that have one (the licence
// and the details have tests of their own): the focus moves on to a control that can be used.
TEST(Screens, TabAndShiftTabLeaveEveryText)
{
    // Into the text by a click, out of it by Tab, back by Shift+Tab and out again by Shift+Tab.
    const auto LeavesBothWays = [](HWND Window, HWND Text, const std::string& What) {
        SetForegroundWindow(Window);
        ClickAsPerson(Text);
        ASSERT_TRUE(WaitUntil([&] { return FocusedControl(Window) == Text; }, 5000)) << What;
        const auto Left = [&] {
            const HWND Focus = FocusedControl(Window);
            return Focus && Focus != Text && IsWindowEnabled(Focus) && IsWindowVisible(Focus);
        };
        TypeKey(VK_TAB);
        EXPECT_TRUE(WaitUntil(Left, 5000)) << What << ": Tab";
        TypeKey(VK_TAB, true);
        ASSERT_TRUE(WaitUntil([&] { return FocusedControl(Window) == Text; }, 5000)) << What << ": back";
        TypeKey(VK_TAB, true);
        EXPECT_TRUE(WaitUntil(Left, 5000)) << What << ": Shift+Tab";
    };
    {
        TProgram Help(CopyOf(L"CorvelInstaller.exe", L"CorvelScreensHelpKeys"), L"/?");
        const HWND Window = Help.WaitForWindow(L"TTextForm", CorvelFacts::INSTALLER_TITLE);
        ASSERT_NE(Window, nullptr);
        const HWND Text =
            FindWindowExW(FindWindowExW(FindWindowExW(Window, nullptr, nullptr, nullptr), nullptr, nullptr, nullptr),
                          nullptr, L"Edit", nullptr);
        ASSERT_NE(Text, nullptr);
        LeavesBothWays(Window, Text, "the options");
        PressKey(Window, VK_ESCAPE);
        EXPECT_EQ(Help.WaitForExit(), 0);
    }
    TProgram Starter(CopyOf(L"CorvelStarter.exe", L"CorvelScreensStarterKeys"), L"");
    const HWND Main = Starter.WaitForWindow(L"TCorvelStarterForm", L"Corvel Starter");
    ASSERT_TRUE(WaitUntilEnabled(FindControl(Main, CorvelStarter::IdButtonStartStop)));
    Click(FindControl(Main, CorvelStarter::IdButtonStartStop));
    const HWND Error = Starter.WaitForWindow(L"TCorvelStarterForm", L"Error");
    ASSERT_NE(Error, nullptr);
    LeavesBothWays(Error, FindControl(Error, CorvelStarter::IdMemoError), "the starter's error");
    PressKey(Error, VK_ESCAPE);
    EXPECT_EQ(Starter.WaitForExit(), 0);
}

TEST(Screens, TheRemovalWindowFitsAnswersItsAltKeyAndEscClosesIt)
{
    TProgram Removal(CopyOf(L"CorvelInstaller.exe", L"CorvelScreensRemoval"), L"/uninstall");
    const HWND Window = Removal.WaitForWindow(L"TRemovalForm");
    ExpectFits(Window, "the removal window");
    // Named for a screen reader by its heading; Alt+D ticks the box that deletes the machines.
    EXPECT_EQ(NameByWindowsRule(FindControl(Window, CorvelInstaller::IdProgressRemoval)),
              L"Remove Corvel from this PC");
    const HWND Machines = FindControl(Window, CorvelInstaller::IdCheckBoxDeleteMachines);
    SetForegroundWindow(Window);
    ClickAsPerson(FindControl(Window, CorvelInstaller::IdLabelRemovalWhat));
    TypeKey('D', false, true);
    EXPECT_TRUE(WaitUntil([&] { return Checked(Machines); }, 5000)) << "Alt+D";
    TypeKey('D', false, true);
    EXPECT_TRUE(WaitUntil([&] { return !Checked(Machines); }, 5000));
    PressKey(Window, VK_ESCAPE);
    EXPECT_EQ(Removal.WaitForExit(), 1602) << "cancelled before anything was done";
}

// The main window, then its error window for a VBoxManage that is missing; Esc in the error's
// text is the error window's own Esc, which ends the starter as OK does.
TEST(Screens, TheStartersWindowsFit)
{
    TProgram Starter(CopyOf(L"CorvelStarter.exe", L"CorvelScreensStarter"), L"");
    const HWND Main = Starter.WaitForWindow(L"TCorvelStarterForm", L"Corvel Starter");
    ASSERT_TRUE(WaitUntilEnabled(FindControl(Main, CorvelStarter::IdButtonStartStop)));
    ExpectFits(Main, "the starter's main window");
    Click(FindControl(Main, CorvelStarter::IdButtonStartStop));
    const HWND Error = Starter.WaitForWindow(L"TCorvelStarterForm", L"Error");
    ExpectFits(Error, "the starter's error window");
    PressKeyOn(FindControl(Error, CorvelStarter::IdMemoError), VK_ESCAPE);
    EXPECT_EQ(Starter.WaitForExit(), 0);
}

TEST(Screens, TheStartersSetUpWindowFits)
{
    TStoreWithoutMachines Store;
    TProgram Starter(CopyOf(L"CorvelStarter.exe", L"CorvelScreensSetUp"), L"");
    const HWND SetUp =
        Starter.WaitForWindow(L"TCorvelStarterForm", L"Corvel Starter", 30000, CorvelStarter::IdButtonSetUp);
    ASSERT_NE(SetUp, nullptr) << "no set-up window";
    ExpectFits(SetUp, "the starter's set-up window");
    // Declined: the starter ends, and asks again next time.
    PressKey(SetUp, VK_ESCAPE);
    EXPECT_EQ(Starter.WaitForExit(), 0);
}
