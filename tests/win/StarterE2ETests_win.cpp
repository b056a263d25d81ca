// CorvelStarter.exe driven by window messages, with recording stand-ins for VBoxManage and
// the VirtualBox manager at their default place.
#include "Processes_win.h"
#include "MachineControl.h"
#include "StarterLayout.h"
#include "TextConv.h"
#include "WinTestSupport_win.h"
#include "WindowDriver_win.h"
#include "ControlSet_win.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace CorvelStarter;
using namespace WinTest;

namespace {

// The real default install place, ending in a backslash that MakeFolders relies on. The tests
// share this folder and write, replace and delete files in it, so two of them cannot run at the
// same time, and a real VirtualBox here would lose its programs. Writing below Program Files needs
// administrator rights.
const std::wstring VBOX_FOLDER = L"C:\\Program Files\\Oracle\\VirtualBox\\";
const std::wstring VBOXMANAGE = VBOX_FOLDER + L"VBoxManage.exe";
const std::wstring VIRTUALBOX = VBOX_FOLDER + L"VirtualBox.exe";

// Returns the folder without a trailing backslash, or an empty string when Windows gives no path.
std::wstring LocalAppData()
{
    PWSTR Path = nullptr;
    SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &Path);
    std::wstring Result = Path ? Path : L"";
    // The shell allocated the string, so it is released here after the copy; a null pointer is
    // accepted.
    CoTaskMemFree(Path);
    return Result;
}

// Creates each folder that is followed by a backslash; a last part without one is taken as a file
// name and left out. The search starts at index 3, behind "C:\", so VBOX_FOLDER yields C:\Program
// Files, then Oracle in it, then VirtualBox in that. CreateDirectoryW makes one level per call,
// hence the order from the top. A folder that exists already makes the call fail, which is
// ignored.
void MakeFolders(const std::wstring& Path)
{
    for (std::size_t P = Path.find(L'\\', 3); P != std::wstring::npos; P = Path.find(L'\\', P + 1))
        CreateDirectoryW(Path.substr(0, P).c_str(), nullptr);
}

// The stand-ins at VirtualBox's default place for the life of the object.
class TVirtualBoxStandins {
public:
    explicit TVirtualBoxStandins(bool WithManager = true)
    {
        // A VBoxManage still running from an earlier test would keep its file in use, and the copy
        // below could not replace it.
        EXPECT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));
        MakeFolders(VBOX_FOLDER);
        CopyFileOrFail(OwnFolder() + L"corvel_vboxmanage_standin.exe", VBOXMANAGE);
        // Without the manager, a copy left by an earlier run has to go too, or the starter would
        // still find it.
        if (WithManager)
            CopyFileOrFail(OwnFolder() + L"corvel_virtualbox_standin.exe", VIRTUALBOX);
        else
            DeleteFileW(VIRTUALBOX.c_str());
        DeleteFileW((VBOX_FOLDER + L"standin-machines.txt").c_str());
        // Two machines, switched off, as after an installation.
        WriteBytes(VBOX_FOLDER + L"standin-machines.txt",
                   "Corvel-Gateway-Xfce|11111111-1111-4111-8111-111111111111|poweroff\n"
                   "Corvel-Workstation-Xfce|22222222-2222-4222-8222-222222222222|poweroff\n");
    }
    ~TVirtualBoxStandins()
    {
        // A manager stand-in left open would keep its file in use.
        for (HWND H; (H = FindWindowW(L"CorvelVirtualBoxStandin", nullptr)) != nullptr;) {
            // The process id is read before the close message goes out, because the window handle
            // stops being valid once the window is gone.
            DWORD Pid = 0;
            GetWindowThreadProcessId(H, &Pid);
            PostMessageW(H, WM_CLOSE, 0, 0);
            if (HANDLE P = OpenProcess(SYNCHRONIZE, FALSE, Pid)) {
                // The window disappears before its process ends, and the file stays in use until
                // the end of the process, so the wait is for the process. After at most 5 seconds
                // the loop looks for a window again.
                WaitForSingleObject(P, 5000);
                CloseHandle(P);
            }
        }
        EXPECT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));
        DeleteFileW(VBOXMANAGE.c_str());
        DeleteFileW(VIRTUALBOX.c_str());
        DeleteFileW((VBOX_FOLDER + L"standin-machines.txt").c_str());
        // Left behind, this file would give the next test's guests the shut-down behaviour set for
        // this one.
        DeleteFileW((VBOX_FOLDER + L"standin-acpi.txt").c_str());
    }
};

struct TCall {
    std::string Args;
    unsigned long long CreatedAt;
};

// The VBoxManage calls in the journal, in the order their processes were created.
std::vector<TCall> VBoxManageCalls(const TJournal& Journal)
{
    std::vector<TCall> Calls;
    for (const auto& Line : Journal.Lines()) {
        const std::string Prefix = "VBoxManage: args ";
        if (Line.rfind(Prefix, 0) != 0)
            continue;
        // The last " @" separates the arguments from the time, so arguments that contain " @"
        // themselves stay whole. For "VBoxManage: args list vms @1234" the prefix is 17 characters
        // long and At is 25, which gives "list vms" and 1234. A line with the prefix must carry
        // the time, since stoull throws on text that is not a number.
        const auto At = Line.rfind(" @");
        Calls.push_back({Line.substr(Prefix.size(), At - Prefix.size()), std::stoull(Line.substr(At + 2))});
    }
    // Processes that overlap may write their lines in another order than they were created. Calls
    // with equal times keep their journal order, which is why the sort is a stable one.
    std::stable_sort(Calls.begin(), Calls.end(),
                     [](const TCall& A, const TCall& B) { return A.CreatedAt < B.CreatedAt; });
    return Calls;
}

std::vector<std::string> ArgsOf(const std::vector<TCall>& Calls)
{
    std::vector<std::string> Args;
    for (const auto& C : Calls)
        Args.push_back(C.Args);
    return Args;
}

// The start/stop commands of the journal, without the polls of the running list and the
// start-up's look at the user's machines.
std::vector<std::string> MachineCommands(const TJournal& Journal)
{
    // The two lists are dropped on an exact match, showvminfo by its beginning because a machine
    // name follows it. "list vms", "startvm X", "showvminfo X --machinereadable" leaves just
    // "startvm X". Tests compare the result as a whole, so an unexpected extra command makes them
    // fail.
    std::vector<std::string> Commands;
    for (const auto& Args : ArgsOf(VBoxManageCalls(Journal)))
        if (Args != "list runningvms" && Args != "list vms" && Args.rfind("showvminfo ", 0) != 0)
            Commands.push_back(Args);
    return Commands;
}

class TStarter {
public:
    TStarter(const std::wstring& Name, const std::wstring& Exe = L"") : Name(Name)
    {
        CreateDirectoryW(L"C:\\corvel-tests", nullptr);
        CreateDirectoryW(L"C:\\corvel-tests\\starter", nullptr);
        this->Exe = Exe.empty() ? L"C:\\corvel-tests\\starter\\" + Name + L".exe" : Exe;
        if (Exe.empty())
            CopyFileOrFail(OwnFolder() + L"CorvelStarter.exe", this->Exe);
        ConfigFolder = LocalAppData() + L"\\" + Name;
        ConfigFile = ConfigFolder + L"\\Corvel.ini";
    }
    // The main window, once VirtualBox has first said how Corvel is (the window comes at once,
    // its button waits meanwhile).
    void Start()
    {
        Program = std::make_unique<TProgram>(Exe, L"");
        Form = Program->WaitForWindow(L"TCorvelStarterForm", L"Corvel Starter", 30000, IdButtonStartStop);
        if (Form)
            WaitUntil([&] { return TextOf(C(IdButtonStartStop)) != L"Checking..." || !Program->Running(); });
    }
    // For a test that changes VBoxManage's file while the window is open: only the start-up
    // poll runs it, and that poll is over (with Corvel not running, it asks the machines' states
    // after the running list, the gateway's last).
    void StartWithoutPolling(const TJournal& Journal)
    {
        {
            TAdministratorsSetting NoPolls(L"StarterPollMs", 3600000);
            Start();
        }
        auto Polled = [&] {
            const auto Calls = ArgsOf(VBoxManageCalls(Journal));
            const auto Seen = [&](const char* Args) {
                return std::find(Calls.begin(), Calls.end(), Args) != Calls.end();
            };
            return Seen("list runningvms") && (TextOf(C(IdButtonStartStop)) == L"Stop Corvel" ||
                                               Seen("showvminfo Corvel-Gateway-Xfce --machinereadable"));
        };
        EXPECT_TRUE(WaitUntil(Polled));
        EXPECT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));
    }
    HWND C(TStarterControlId Id) const { return FindControl(Form, Id); }
    // Presses the big button and waits until its caption reads Caption.
    bool PressAndWaitFor(const std::wstring& Caption) const
    {
        Click(C(IdButtonStartStop));
        return WaitUntil([&] { return TextOf(C(IdButtonStartStop)) == Caption; });
    }
    // The starter's own question box, or null when none came.
    HWND WaitForQuestion(DWORD TimeoutMs = 30000) const
    {
        return Program->WaitForWindow(L"#32770", L"Corvel Starter", TimeoutMs);
    }
    // Closed with Corvel running: the starter asks, and No leaves the machines as they are.
    void CloseLeavingCorvelRunning()
    {
        RequestClose(Form);
        const HWND Question = WaitForQuestion();
        ASSERT_NE(Question, nullptr) << "closing with Corvel running asks first";
        Click(FindControl(Question, IDNO));
        EXPECT_EQ(Program->WaitForExit(), 0);
    }
    HWND ErrorWindow() const { return Program->FindTopWindow(L"TCorvelStarterForm", L"Error"); }
    std::string Config() const { return FileExists(ConfigFile) ? ReadBytes(ConfigFile) : std::string("<none>"); }

    std::wstring Name, Exe, ConfigFolder, ConfigFile;
    std::unique_ptr<TProgram> Program;
    // Null until a start has found the main window. One test sets it by hand, because a box comes
    // before the window there.
    HWND Form = nullptr;
};

// The whole file as the starter writes it when both programs are at their default place. Tests
// compare it byte for byte, so the order of the keys and the line ends count too.
const std::string DEFAULT_CONFIG = "[AppConfig]\r\n"
                                   "VirtualBoxPath=C:\\Program Files\\Oracle\\VirtualBox\\VirtualBox.exe\r\n"
                                   "VBoxManagePath=C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe\r\n";

std::string StateOf(const std::string& Machine)
{
    const std::string All = ReadBytes(VBOX_FOLDER + L"standin-machines.txt");
    const auto P = All.find(Machine + "|");
    if (P == std::string::npos)
        return "<unknown>";
    const auto Bar = All.find('|', P + Machine.size() + 1);
    // Without a closing line break the length becomes huge, and substr stops at the end of the
    // text.
    return All.substr(Bar + 1, All.find('\n', Bar) - Bar - 1);
}

} // namespace

// Starts without a settings folder and compares the file before and after closing, which shows
// that the settings are written on the way out.
TEST(Starter, FirstRunWritesAThreeLineConfigurationNamedAfterTheExecutable)
{
    TVirtualBoxStandins Standins;
    TStarter S(L"StarterE2E-First");
    // The folder left by an earlier run would make this no first run.
    DeleteTree(S.ConfigFolder);
    S.Start();
    ASSERT_NE(S.Form, nullptr);
    EXPECT_EQ(TextOf(S.C(IdButtonStartStop)), L"Start Corvel");
    EXPECT_EQ(TextOf(S.C(IdButtonAdvanced)), L"Advanced");
    EXPECT_EQ(S.Config(), "<none>") << "nothing is written before the end";
    RequestClose(S.Form);
    EXPECT_EQ(S.Program->WaitForExit(), 0);
    EXPECT_EQ(S.Config(), DEFAULT_CONFIG);
}

// Start starts both machines, the workstation first. Stop asks each guest to shut down, the
// workstation first and the gateway once the workstation is off: nothing is powered off.
TEST(Starter, StartThenStopShutsTheGuestsDownWorkstationFirst)
{
    TVirtualBoxStandins Standins;
    TJournal Journal(L"C:\\corvel-tests\\starter-journal.txt");
    // The workstation takes a moment to shut down, as a guest does.
    WriteBytes(VBOX_FOLDER + L"standin-acpi.txt", "Corvel-Workstation-Xfce|1500\n");
    TStarter S(L"StarterE2E-StartStop");
    S.Start();
    ASSERT_NE(S.Form, nullptr);

    ASSERT_TRUE(S.PressAndWaitFor(L"Stop Corvel"));
    ASSERT_TRUE(WaitUntil([&] { return MachineCommands(Journal).size() == 2; }));
    EXPECT_EQ(MachineCommands(Journal),
              (std::vector<std::string>{"startvm Corvel-Workstation-Xfce", "startvm Corvel-Gateway-Xfce"}));
    ASSERT_TRUE(WaitUntil([&] { return StateOf("Corvel-Gateway-Xfce") == "running"; }));
    EXPECT_EQ(StateOf("Corvel-Workstation-Xfce"), "running");

    Click(S.C(IdButtonStartStop));
    // Meanwhile the window says Corvel is stopping, and the button waits.
    ASSERT_TRUE(WaitUntil([&] { return TextOf(S.C(IdButtonStartStop)) == L"Corvel is stopping..."; }));
    EXPECT_FALSE(Enabled(S.C(IdButtonStartStop)));
    ASSERT_TRUE(WaitUntil([&] { return TextOf(S.C(IdButtonStartStop)) == L"Start Corvel"; }));
    EXPECT_EQ(MachineCommands(Journal),
              (std::vector<std::string>{"startvm Corvel-Workstation-Xfce", "startvm Corvel-Gateway-Xfce",
                                        "controlvm Corvel-Workstation-Xfce acpipowerbutton",
                                        "controlvm Corvel-Gateway-Xfce acpipowerbutton"}));
    // The gateway was asked only once the workstation had left the running list.
    const auto Calls = VBoxManageCalls(Journal);
    const auto At = [&](const std::string& Args) {
        return std::find_if(Calls.begin(), Calls.end(), [&](const TCall& C) { return C.Args == Args; });
    };
    const auto Gateway = At("controlvm Corvel-Gateway-Xfce acpipowerbutton");
    ASSERT_NE(Gateway, Calls.end());
    EXPECT_GE(Gateway->CreatedAt - At("controlvm Corvel-Workstation-Xfce acpipowerbutton")->CreatedAt, 1500ull * 10000)
        << "FILETIME ticks: the workstation's 1.5 s to shut down came first";
    EXPECT_EQ(StateOf("Corvel-Workstation-Xfce"), "poweroff");
    EXPECT_EQ(StateOf("Corvel-Gateway-Xfce"), "poweroff");
    // The keyboard goes on working: the button has the focus again, and Space, typed, presses it.
    EXPECT_TRUE(WaitUntil([&] { return FocusedControl(S.Form) == S.C(IdButtonStartStop); }, 5000));
    SetForegroundWindow(S.Form);
    TypeKey(VK_SPACE);
    EXPECT_TRUE(WaitUntil([&] { return TextOf(S.C(IdButtonStartStop)) == L"Stop Corvel"; }));
    EXPECT_TRUE(WaitUntil([&] { return FocusedControl(S.Form) == S.C(IdButtonStartStop); }, 5000));

    Click(S.C(IdButtonStartStop));
    ASSERT_TRUE(WaitUntil([&] { return TextOf(S.C(IdButtonStartStop)) == L"Start Corvel"; }));
    RequestClose(S.Form);
    EXPECT_EQ(S.Program->WaitForExit(), 0);
}

// A guest that never answers its power button: after the wait the person is asked; No waits
// again, only Yes turns it off, and nothing is powered off before that.
TEST(Starter, AMachineThatDoesNotShutDownIsTurnedOffOnlyOnAYes)
{
    TVirtualBoxStandins Standins;
    TJournal Journal(L"C:\\corvel-tests\\starter-journal.txt");
    WriteBytes(VBOX_FOLDER + L"standin-acpi.txt", "Corvel-Workstation-Xfce|never\n");
    // Shortens the starter's wait to one second. It is set before the starter is started.
    TAdministratorsSetting Wait(L"StarterShutdownWaitMs", 1000);
    TStarter S(L"StarterE2E-NeverDown");
    S.Start();
    ASSERT_NE(S.Form, nullptr);
    ASSERT_TRUE(S.PressAndWaitFor(L"Stop Corvel"));

    Click(S.C(IdButtonStartStop));
    // Two rounds, No and then Yes. The checks come before the answer, so in the second round they
    // also prove that the No turned nothing off.
    for (const int Answer : {IDNO, IDYES}) {
        const HWND Question = S.WaitForQuestion();
        ASSERT_NE(Question, nullptr);
        EXPECT_NE(TextOfControls(Question).find(L"Corvel-Workstation-Xfce has not shut down. Turn it off now? Work "
                                                L"not saved in it is lost."),
                  std::wstring::npos);
        const auto Commands = MachineCommands(Journal);
        EXPECT_EQ(std::count(Commands.begin(), Commands.end(), "controlvm Corvel-Workstation-Xfce poweroff"), 0)
            << "nothing is turned off before a yes";
        EXPECT_EQ(StateOf("Corvel-Workstation-Xfce"), "running");
        Click(FindControl(Question, Answer));
        // The old box must be gone before the next round, or WaitForQuestion would find it again
        // and take it for the new question.
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(Question); }));
    }
    ASSERT_TRUE(WaitUntil([&] { return TextOf(S.C(IdButtonStartStop)) == L"Start Corvel"; }));
    // The workstation's power button is pressed once although the wait ran twice, so No only waits
    // longer. The gateway is asked after the workstation has been turned off, which keeps the
    // order of a normal stop.
    EXPECT_EQ(MachineCommands(Journal),
              (std::vector<std::string>{"startvm Corvel-Workstation-Xfce", "startvm Corvel-Gateway-Xfce",
                                        "controlvm Corvel-Workstation-Xfce acpipowerbutton",
                                        "controlvm Corvel-Workstation-Xfce poweroff",
                                        "controlvm Corvel-Gateway-Xfce acpipowerbutton"}));
    RequestClose(S.Form);
    EXPECT_EQ(S.Program->WaitForExit(), 0);
}

// Closing the starter while Corvel runs asks first: Cancel keeps the window, No leaves Corvel
// running, Yes stops it and then closes.
TEST(Starter, ClosingWhileCorvelRunsAsksWhatToDoWithIt)
{
    TVirtualBoxStandins Standins;
    TJournal Journal(L"C:\\corvel-tests\\starter-journal.txt");
    {
        // The inner block ends this starter before the second one is built: both use the same
        // executable path, and the file of a running program cannot be replaced.
        TStarter S(L"StarterE2E-CloseRunning");
        S.Start();
        ASSERT_NE(S.Form, nullptr);
        ASSERT_TRUE(S.PressAndWaitFor(L"Stop Corvel"));
        RequestClose(S.Form);
        HWND Question = S.WaitForQuestion();
        ASSERT_NE(Question, nullptr);
        EXPECT_NE(TextOfControls(Question).find(L"Corvel is still running."), std::wstring::npos);
        Click(FindControl(Question, IDCANCEL));
        // Without this wait, the question that the next close brings up could be confused with the
        // box just cancelled.
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(Question); }));
        EXPECT_TRUE(S.Program->Running());
        EXPECT_TRUE(IsWindowVisible(S.Form));
        S.CloseLeavingCorvelRunning();
        EXPECT_EQ(StateOf("Corvel-Workstation-Xfce"), "running") << "No leaves Corvel running";
        EXPECT_EQ(StateOf("Corvel-Gateway-Xfce"), "running");
    }
    EXPECT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));
    TStarter S(L"StarterE2E-CloseRunning");
    S.Start();
    ASSERT_NE(S.Form, nullptr);
    // No press here: the second starter learns from VBoxManage that the machines left running by
    // the first one are still on.
    ASSERT_TRUE(WaitUntil([&] { return TextOf(S.C(IdButtonStartStop)) == L"Stop Corvel"; }));
    RequestClose(S.Form);
    const HWND Question = S.WaitForQuestion();
    ASSERT_NE(Question, nullptr);
    Click(FindControl(Question, IDYES));
    EXPECT_EQ(S.Program->WaitForExit(), 0) << "closed once Corvel had stopped";
    EXPECT_EQ(StateOf("Corvel-Workstation-Xfce"), "poweroff");
    EXPECT_EQ(StateOf("Corvel-Gateway-Xfce"), "poweroff");
    const auto Commands = MachineCommands(Journal);
    // Yes goes the way of a normal stop, so the workstation ends up off without having been turned
    // off hard.
    EXPECT_EQ(std::count(Commands.begin(), Commands.end(), "controlvm Corvel-Workstation-Xfce poweroff"), 0);
}

// Signing out or shutting down with Corvel running: the starter keeps the session from ending
// while it saves both machines, and a saved machine resumes on the next Start, the window saying
// so meanwhile. The two messages are sent as Windows sends them (in some runs Wine's wineboot
// --end-session left a VBoxManage stand-in running in the prefix, and later tests failed on it).
TEST(Starter, TheEndOfTheSessionSavesTheRunningMachines)
{
    TVirtualBoxStandins Standins;
    TJournal Journal(L"C:\\corvel-tests\\starter-journal.txt");
    {
        TStarter S(L"StarterE2E-EndSession");
        S.Start();
        ASSERT_NE(S.Form, nullptr);
        ASSERT_TRUE(S.PressAndWaitFor(L"Stop Corvel"));
        DWORD_PTR Answer = 0;
        ASSERT_TRUE(SendMessageTimeoutW(S.Form, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 30000, &Answer));
        EXPECT_EQ(Answer, TRUE) << "the session may end";
        ASSERT_TRUE(SendMessageTimeoutW(S.Form, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 60000, &Answer));
        // WM_ENDSESSION returns once both are saved: Windows may end the starter now.
        EXPECT_EQ(StateOf("Corvel-Workstation-Xfce"), "saved");
        EXPECT_EQ(StateOf("Corvel-Gateway-Xfce"), "saved");
        const auto Commands = MachineCommands(Journal);
        for (const char* Saved :
             {"controlvm Corvel-Workstation-Xfce savestate", "controlvm Corvel-Gateway-Xfce savestate"})
            EXPECT_NE(std::find(Commands.begin(), Commands.end(), Saved), Commands.end()) << Saved;
        EXPECT_EQ(std::count_if(Commands.begin(), Commands.end(),
                                [](const std::string& C) { return C.find("poweroff") != std::string::npos; }),
                  0);
    }
    EXPECT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));

    // The next start says Corvel is paused; Start resumes it, and the words go.
    TStarter Again(L"StarterE2E-EndSession");
    Again.Start();
    ASSERT_NE(Again.Form, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return TextOf(Again.C(IdLabelState)) == L"Corvel is paused; Start resumes it."; }));
    EXPECT_EQ(TextOf(Again.C(IdButtonStartStop)), L"Start Corvel");
    ASSERT_TRUE(Again.PressAndWaitFor(L"Stop Corvel"));
    EXPECT_EQ(StateOf("Corvel-Workstation-Xfce"), "running");
    EXPECT_EQ(TextOf(Again.C(IdLabelState)), L"");
    Again.CloseLeavingCorvelRunning();
}

// After a start the starter reads the workstation's VBox.log, in the folder VirtualBox names for
// it: when VirtualBox fell back to Windows' hypervisor, a line under the button says that Corvel
// runs slower and what turns that off; a log that says nothing of it, or none, changes nothing.
TEST(Starter, TheSlowModeIsNamedUnderTheButton)
{
    for (const bool Slow : {true, false}) {
        SCOPED_TRACE(Slow ? "fallen back" : "as it should");
        TVirtualBoxStandins Standins;
        const std::wstring Logs = VBOX_FOLDER + L"machines\\Corvel-Workstation-Xfce\\Logs";
        CreateDirectoryW((VBOX_FOLDER + L"machines").c_str(), nullptr);
        CreateDirectoryW((VBOX_FOLDER + L"machines\\Corvel-Workstation-Xfce").c_str(), nullptr);
        CreateDirectoryW(Logs.c_str(), nullptr);
        WriteBytes(Logs + L"\\VBox.log",
                   Slow ? "00:00:01.234 HM: HMR3Init: Attempting fall back to NEM: VT-x is not available\n"
                          "00:00:01.301 NEM:  Snail execution mode is active!\n"
                        : "00:00:01.234 HM: HMR3Init: VT-x w/ nested paging and unrestricted guest execution\n");
        TStarter S(L"StarterE2E-Slow");
        S.Start();
        ASSERT_NE(S.Form, nullptr);
        ASSERT_TRUE(S.PressAndWaitFor(L"Stop Corvel"));
        if (Slow) {
            EXPECT_TRUE(WaitUntil([&] { return TextOf(S.C(IdLabelState)) == SLOW_MODE_TEXT; }))
                << CorvelUtils::WideToUtf8(TextOf(S.C(IdLabelState)));
            // The whole line inside the window: laid out again with the longer text.
            RECT Label, Client;
            GetWindowRect(S.C(IdLabelState), &Label);
            GetClientRect(S.Form, &Client);
            MapWindowPoints(S.Form, nullptr, reinterpret_cast<POINT*>(&Client), 2);
            EXPECT_LE(Label.bottom, Client.bottom);
            EXPECT_GT(Label.bottom - Label.top, 0);
        } else {
            EXPECT_FALSE(WaitUntil([&] { return !TextOf(S.C(IdLabelState)).empty(); }, 2000));
        }
        Click(S.C(IdButtonStartStop));
        ASSERT_TRUE(WaitUntil([&] { return TextOf(S.C(IdButtonStartStop)) == L"Start Corvel"; }));
        EXPECT_EQ(TextOf(S.C(IdLabelState)), L"") << "gone once Corvel has stopped";
        RequestClose(S.Form);
        EXPECT_EQ(S.Program->WaitForExit(), 0);
    }
}

// VirtualBox's service answers late after sign-in: the window is there before it answers, its
// button saying Corvel is being checked and waiting; Advanced works meanwhile; the answer then
// gives the button the machines' state.
TEST(Starter, TheWindowComesAtOnceHoweverLateVirtualBoxAnswers)
{
    TVirtualBoxStandins Standins;
    TJournal Journal(L"C:\\corvel-tests\\starter-journal.txt");
    const std::wstring Gate = L"C:\\corvel-tests\\vboxmanage-gate";
    DeleteFileW(Gate.c_str());
    TStandinSetting Late(L"VBOXMANAGE_GATE", Gate.c_str());
    TStarter S(L"StarterE2E-Late");
    S.Program = std::make_unique<TProgram>(S.Exe, L"");
    S.Form = S.Program->WaitForWindow(L"TCorvelStarterForm", L"Corvel Starter", 30000, IdButtonStartStop);
    ASSERT_NE(S.Form, nullptr) << "the window while VBoxManage has not answered";
    EXPECT_EQ(TextOf(S.C(IdButtonStartStop)), L"Checking...");
    EXPECT_FALSE(Enabled(S.C(IdButtonStartStop)));
    EXPECT_TRUE(Enabled(S.C(IdButtonAdvanced)));
    Click(S.C(IdButtonAdvanced));
    EXPECT_TRUE(WaitUntil([&] {
        const auto L = Journal.Lines();
        return std::find(L.begin(), L.end(), "VirtualBox: started") != L.end();
    })) << "the manager starts meanwhile";
    HWND Manager = nullptr;
    WaitUntil([&] { return (Manager = FindWindowW(L"CorvelVirtualBoxStandin", nullptr)) != nullptr; }, 10000);
    if (Manager)
        PostMessageW(Manager, WM_CLOSE, 0, 0);
    WriteBytes(Gate, "");
    EXPECT_TRUE(WaitUntil([&] { return TextOf(S.C(IdButtonStartStop)) == L"Start Corvel"; }));
    EXPECT_TRUE(Enabled(S.C(IdButtonStartStop)));
    RequestClose(S.Form);
    EXPECT_EQ(S.Program->WaitForExit(), 0);
    DeleteFileW(Gate.c_str());
}

// An update of the starter's package closes the starter as Windows' Restart Manager does
// (ENDSESSION_CLOSEAPP): the machines are left running, nothing is saved or stopped, the settings
// are written and the starter ends.
TEST(Starter, ClosedForAnUpdateTheMachinesRunOn)
{
    TVirtualBoxStandins Standins;
    TJournal Journal(L"C:\\corvel-tests\\starter-journal.txt");
    TStarter S(L"StarterE2E-CloseApp");
    S.Start();
    ASSERT_NE(S.Form, nullptr);
    ASSERT_TRUE(S.PressAndWaitFor(L"Stop Corvel"));
    const std::size_t Before = MachineCommands(Journal).size();
    DeleteFileW(S.ConfigFile.c_str());
    DWORD_PTR Answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(S.Form, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP, SMTO_BLOCK, 30000, &Answer));
    EXPECT_EQ(Answer, TRUE);
    SendMessageTimeoutW(S.Form, WM_ENDSESSION, TRUE, ENDSESSION_CLOSEAPP, SMTO_BLOCK, 30000, &Answer);
    EXPECT_EQ(S.Program->WaitForExit(10000), 0) << "the starter ends by itself";
    EXPECT_EQ(MachineCommands(Journal).size(), Before) << "no controlvm at all";
    EXPECT_EQ(StateOf("Corvel-Workstation-Xfce"), "running");
    EXPECT_EQ(StateOf("Corvel-Gateway-Xfce"), "running");
    EXPECT_EQ(S.Config(), DEFAULT_CONFIG) << "the settings written on the way out";
}

// A machine that VirtualBox found stopped without a shut-down (the PC lost power, the machine's
// process crashed) is named so: what was not saved in it may be lost.
TEST(Starter, AnAbortedMachineIsSaidToHaveStoppedUnexpectedly)
{
    TVirtualBoxStandins Standins;
    WriteBytes(VBOX_FOLDER + L"standin-machines.txt",
               "Corvel-Gateway-Xfce|11111111-1111-4111-8111-111111111111|poweroff\n"
               "Corvel-Workstation-Xfce|22222222-2222-4222-8222-222222222222|aborted\n");
    TStarter S(L"StarterE2E-Aborted");
    S.Start();
    ASSERT_NE(S.Form, nullptr);
    ASSERT_TRUE(
        WaitUntil([&] { return TextOf(S.C(IdLabelState)).find(L"stopped unexpectedly") != std::wstring::npos; }));
    EXPECT_EQ(TextOf(S.C(IdLabelState)), CorvelStarter::ABORTED_TEXT);
    RequestClose(S.Form);
    EXPECT_EQ(S.Program->WaitForExit(), 0);
}

// On a PC where Corvel was installed interactively for someone else, this user has no machines
// and nothing to set them up from: the starter says so and what to ask for, before any Start.
TEST(Starter, AUserWithoutMachinesIsToldWhatToAskFor)
{
    TVirtualBoxStandins Standins;
    // An empty list stands for a user who has no machines.
    WriteBytes(VBOX_FOLDER + L"standin-machines.txt", "");
    TStarter S(L"StarterE2E-NotHere");
    // Start is not used here because it waits for the main window, and that comes only after this
    // box has been answered.
    S.Program = std::make_unique<TProgram>(S.Exe, L"");
    const HWND Box = S.WaitForQuestion();
    ASSERT_NE(Box, nullptr);
    const std::wstring Said = TextOfControls(Box);
    EXPECT_NE(Said.find(L"Corvel's virtual machines are not set up for "), std::wstring::npos)
        << CorvelUtils::WideToUtf8(Said);
    EXPECT_NE(Said.find(L"install Corvel with /keepappliance"), std::wstring::npos);
    // The command is posted to the box itself, so no button has to be found in it and the call
    // returns at once.
    PostMessageW(Box, WM_COMMAND, IDOK, 0);
    S.Form = S.Program->WaitForWindow(L"TCorvelStarterForm", L"Corvel Starter");
    ASSERT_NE(S.Form, nullptr);
    ASSERT_NE(S.C(IdButtonStartStop), nullptr) << "then the main window, as before";
    RequestClose(S.Form);
    EXPECT_EQ(S.Program->WaitForExit(), 0);
}

// Presses twice without waiting in between. Were the second press to count, stop commands or
// further start commands would appear in the journal and the comparison would fail.
TEST(Starter, ASecondQuickPressCannotInterleaveWithTheFirst)
{
    TVirtualBoxStandins Standins;
    TJournal Journal(L"C:\\corvel-tests\\starter-journal.txt");
    TStarter S(L"StarterE2E-Quick");
    S.Start();
    ASSERT_NE(S.Form, nullptr);
    Click(S.C(IdButtonStartStop));
    Click(S.C(IdButtonStartStop));
    // The caption and the enabled button are awaited together, so that the comparison sees a start
    // that has ended.
    ASSERT_TRUE(
        WaitUntil([&] { return TextOf(S.C(IdButtonStartStop)) == L"Stop Corvel" && Enabled(S.C(IdButtonStartStop)); }));
    // The second press met a disabled button: the start ran alone and whole.
    EXPECT_EQ(MachineCommands(Journal),
              (std::vector<std::string>{"startvm Corvel-Workstation-Xfce", "startvm Corvel-Gateway-Xfce"}));
    EXPECT_EQ(StateOf("Corvel-Gateway-Xfce"), "running");
    S.CloseLeavingCorvelRunning();
}

// A start VirtualBox refuses is told with the advice its error code calls for (VirtualBox's words
// are in the person's language, the code the same in each), VirtualBox's message below it; the
// gateway is not started without its workstation.
TEST(Starter, ARefusedStartIsAdvisedByItsErrorCode)
{
    struct TCase {
        const wchar_t* Failure;
        std::vector<const wchar_t*> Holds, Lacks;
    };
    const TCase Cases[] = {
        {L"VT-x is disabled in the BIOS for all CPU modes (VERR_VMX_MSR_ALL_VMX_DISABLED)",
         {L"switched off in this PC's firmware", L"VBoxManage says:",
          L"VT-x is disabled in the BIOS for all CPU modes (VERR_VMX_MSR_ALL_VMX_DISABLED)"},
         {L"Disable Hyper-V"}},
        {L"Der Aufruf von NEMR0InitVMPart2 ist fehlgeschlagen: VERR_NEM_INIT_FAILED (-7808)",
         {L"choose \"Disable Hyper-V\"", L"Der Aufruf von NEMR0InitVMPart2 ist fehlgeschlagen"},
         {L"UEFI/BIOS"}},
        {L"The platform architecture is not supported (VBOX_E_PLATFORM_ARCH_NOT_SUPPORTED)",
         {L"Intel or AMD (x64)"},
         {L"Disable Hyper-V"}},
        {L"VirtualBox kernel driver not installed (VERR_VM_DRIVER_NOT_INSTALLED)", {L"repair VirtualBox"}, {}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(CorvelUtils::WideToUtf8(C.Failure));
        TVirtualBoxStandins Standins;
        TJournal Journal(L"C:\\corvel-tests\\starter-journal.txt");
        TStandinSetting Failure(L"VBOXMANAGE_FAIL",
                                (L"startvm Corvel-Workstation-Xfce|" + std::wstring(C.Failure)).c_str());
        TStarter S(L"StarterE2E-Refused");
        S.Start();
        ASSERT_NE(S.Form, nullptr);
        Click(S.C(IdButtonStartStop));
        HWND Box = S.Program->WaitForWindow(L"#32770", L"Corvel Starter", 10000);
        ASSERT_NE(Box, nullptr);
        const std::wstring Text = TextOfControls(Box);
        EXPECT_NE(Text.find(L"Corvel could not be started."), std::wstring::npos) << CorvelUtils::WideToUtf8(Text);
        for (const wchar_t* Part : C.Holds)
            EXPECT_NE(Text.find(Part), std::wstring::npos) << CorvelUtils::WideToUtf8(Part);
        for (const wchar_t* Part : C.Lacks)
            EXPECT_EQ(Text.find(Part), std::wstring::npos) << CorvelUtils::WideToUtf8(Part);
        PostMessageW(Box, WM_COMMAND, IDOK, 0);
        ASSERT_TRUE(WaitUntil([&] { return !IsWindow(Box); }));
        EXPECT_EQ(TextOf(S.C(IdButtonStartStop)), L"Start Corvel");
        EXPECT_TRUE(Enabled(S.C(IdButtonStartStop)));
        EXPECT_EQ(MachineCommands(Journal), std::vector<std::string>{"startvm Corvel-Workstation-Xfce"});
        EXPECT_EQ(StateOf("Corvel-Gateway-Xfce"), "poweroff");
        RequestClose(S.Form);
        EXPECT_EQ(S.Program->WaitForExit(), 0);
    }
}

// The caption comes from what VBoxManage reports, not from what the starter did itself. The test
// changes the list behind the starter's back and expects the button to follow; one running machine
// is enough for "Stop Corvel".
TEST(Starter, TheCaptionFollowsTheMachinesRealState)
{
    TVirtualBoxStandins Standins;
    // The gateway runs already, the workstation does not.
    WriteBytes(VBOX_FOLDER + L"standin-machines.txt",
               "Corvel-Gateway-Xfce|11111111-1111-4111-8111-111111111111|running\n"
               "Corvel-Workstation-Xfce|22222222-2222-4222-8222-222222222222|poweroff\n");
    TJournal Journal(L"C:\\corvel-tests\\starter-journal.txt");
    TStarter S(L"StarterE2E-State");
    S.Start();
    ASSERT_NE(S.Form, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return TextOf(S.C(IdButtonStartStop)) == L"Stop Corvel"; }, 10000))
        << "a machine that runs at start-up";
    EXPECT_TRUE(MachineCommands(Journal).empty()) << "before any press";

    // Stop: the workstation is already off, which counts as stopped; the gateway stops.
    Click(S.C(IdButtonStartStop));
    ASSERT_TRUE(WaitUntil(
        [&] { return TextOf(S.C(IdButtonStartStop)) == L"Start Corvel" && Enabled(S.C(IdButtonStartStop)); }));
    EXPECT_EQ(S.Program->FindTopWindow(L"#32770", L"Corvel Starter"), nullptr) << "no error for a machine already off";
    EXPECT_EQ(StateOf("Corvel-Gateway-Xfce"), "poweroff");

    // Started from outside, then shut down from inside: the caption follows within the poll.
    WriteBytes(VBOX_FOLDER + L"standin-machines.txt",
               "Corvel-Gateway-Xfce|11111111-1111-4111-8111-111111111111|poweroff\n"
               "Corvel-Workstation-Xfce|22222222-2222-4222-8222-222222222222|running\n");
    // 15 seconds leave room for the next regular poll, which is the starter's only way to learn of
    // a change made from outside.
    ASSERT_TRUE(WaitUntil([&] { return TextOf(S.C(IdButtonStartStop)) == L"Stop Corvel"; }, 15000));
    WriteBytes(VBOX_FOLDER + L"standin-machines.txt",
               "Corvel-Gateway-Xfce|11111111-1111-4111-8111-111111111111|poweroff\n"
               "Corvel-Workstation-Xfce|22222222-2222-4222-8222-222222222222|poweroff\n");
    ASSERT_TRUE(WaitUntil([&] { return TextOf(S.C(IdButtonStartStop)) == L"Start Corvel"; }, 15000));
    RequestClose(S.Form);
    EXPECT_EQ(S.Program->WaitForExit(), 0);
}

// The gateway started from outside after the last poll: Start counts it as started, no box.
TEST(Starter, AMachineThatTurnedUpRunningBetweenPollsCountsAsStarted)
{
    TVirtualBoxStandins Standins;
    TJournal Journal(L"C:\\corvel-tests\\starter-journal.txt");
    TStarter S(L"StarterE2E-RunningBetweenPolls");
    // With polling left on, the starter could notice the gateway before the press, and the case
    // meant here would not arise.
    S.StartWithoutPolling(Journal);
    ASSERT_NE(S.Form, nullptr);
    EXPECT_EQ(TextOf(S.C(IdButtonStartStop)), L"Start Corvel");
    WriteBytes(VBOX_FOLDER + L"standin-machines.txt",
               "Corvel-Gateway-Xfce|11111111-1111-4111-8111-111111111111|running\n"
               "Corvel-Workstation-Xfce|22222222-2222-4222-8222-222222222222|poweroff\n");
    Click(S.C(IdButtonStartStop));
    ASSERT_TRUE(
        WaitUntil([&] { return TextOf(S.C(IdButtonStartStop)) == L"Stop Corvel" && Enabled(S.C(IdButtonStartStop)); }));
    EXPECT_EQ(S.Program->FindTopWindow(L"#32770", L"Corvel Starter"), nullptr) << "no error for a running machine";
    const auto Args = ArgsOf(VBoxManageCalls(Journal));
    // Protects the step back from the end by three. Calls of the start-up poll stand before the
    // last three, so only the tail is compared.
    ASSERT_GE(Args.size(), 3u);
    // The gateway gets its start command although it runs already. After both starts the running
    // list is asked, and the gateway's presence there counts as success.
    EXPECT_EQ(std::vector<std::string>(Args.end() - 3, Args.end()),
              (std::vector<std::string>{"startvm Corvel-Workstation-Xfce", "startvm Corvel-Gateway-Xfce",
                                        "list runningvms"}));
    EXPECT_EQ(StateOf("Corvel-Workstation-Xfce"), "running");
    S.CloseLeavingCorvelRunning();
}

TEST(Starter, VBoxManageGoneAfterStartUpShowsTheErrorWindow)
{
    for (const bool ByCloseBox : {false, true}) {
        SCOPED_TRACE(ByCloseBox ? "close box" : "OK");
        TVirtualBoxStandins Standins;
        TJournal Journal(L"C:\\corvel-tests\\starter-journal.txt");
        TStarter S(L"StarterE2E-Missing");
        DeleteTree(S.ConfigFolder);
        S.StartWithoutPolling(Journal);
        ASSERT_NE(S.Form, nullptr);
        ASSERT_TRUE(DeleteFileW(VBOXMANAGE.c_str()));

        Click(S.C(IdButtonStartStop));
        HWND Error = nullptr;
        ASSERT_TRUE(WaitUntil([&] { return (Error = S.ErrorWindow()) != nullptr; }));
        const auto Lines = SplitCrLf(TextOf(FindControl(Error, IdMemoError)));
        ASSERT_EQ(Lines.size(), 4u);
        EXPECT_EQ(Lines[0].rfind(L"You appear to execute this program from a folder", 0), 0u);
        EXPECT_EQ(Lines[1], L"");
        EXPECT_EQ(Lines[2].rfind(L"https://", 0), 0u);
        EXPECT_EQ(Lines[3], L"binary \"VBoxManage\" not found");
        // Shown from its first line, which explains the problem, down to the line that names the
        // missing program: its type is made smaller where the designed one would leave that below.
        const HWND Memo = FindControl(Error, IdMemoError);
        EXPECT_EQ(SendMessageW(Memo, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
        const auto LineCount = static_cast<int>(SendMessageW(Memo, EM_GETLINECOUNT, 0, 0));
        ASSERT_GT(LineCount, 1);
        const auto LastLine = SendMessageW(Memo, EM_LINEINDEX, LineCount - 1, 0);
        const auto TopOf = [&](LRESULT Char) {
            return static_cast<short>(HIWORD(SendMessageW(Memo, EM_POSFROMCHAR, Char, 0)));
        };
        const int LastTop = TopOf(LastLine), LineHeight = (LastTop - TopOf(0)) / (LineCount - 1);
        RECT Room{};
        GetClientRect(Memo, &Room);
        EXPECT_GT(LineHeight, 0);
        EXPECT_LE(LastTop + LineHeight, Room.bottom) << "the last line is in view";
        EXPECT_EQ(NameByWindowsRule(Memo), L"A program Corvel Starter needs is missing");
        EXPECT_EQ(TextOf(FindControl(Error, IdButtonErrorOK)), L"OK");
        EXPECT_FALSE(Enabled(S.Form)) << "the error window is modal";

        if (ByCloseBox)
            RequestClose(Error);
        else
            Click(FindControl(Error, IdButtonErrorOK));
        EXPECT_EQ(S.Program->WaitForExit(), 0);
        EXPECT_TRUE(MachineCommands(Journal).empty());
        EXPECT_EQ(S.Config(), DEFAULT_CONFIG) << "the configuration is written on this way out too";
    }
}

// Start and Stop need only VBoxManage, so a missing manager must not show before Advanced is
// pressed.
TEST(Starter, MissingManagerOnlyAffectsAdvanced)
{
    TVirtualBoxStandins Standins(false);
    TJournal Journal(L"C:\\corvel-tests\\starter-journal.txt");
    TStarter S(L"StarterE2E-NoManager");
    S.Start();
    ASSERT_NE(S.Form, nullptr);
    ASSERT_TRUE(S.PressAndWaitFor(L"Stop Corvel"));
    EXPECT_EQ(S.ErrorWindow(), nullptr);

    Click(S.C(IdButtonAdvanced));
    HWND Error = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (Error = S.ErrorWindow()) != nullptr; }));
    EXPECT_EQ(SplitCrLf(TextOf(FindControl(Error, IdMemoError))).back(), L"binary \"VirtualBox\" not found");
    Click(FindControl(Error, IdButtonErrorOK));
    // The machines are still running, yet on this way out the program ends without asking about
    // them.
    EXPECT_EQ(S.Program->WaitForExit(), 0);
    // The missing manager was written back as empty; VBoxManage kept its path.
    EXPECT_EQ(S.Config(), "[AppConfig]\r\nVirtualBoxPath=\r\n"
                          "VBoxManagePath=C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe\r\n");
}

// VBoxManage missing from its places: a copy that another account left in the current folder,
// on PATH or at the top of drive C is never taken, run or written into the settings.
TEST(Starter, APlantedVBoxManageIsNeverFound)
{
    TVirtualBoxStandins Standins;
    ASSERT_TRUE(DeleteFileW(VBOXMANAGE.c_str()));
    const std::wstring Planted = L"C:\\0\\";
    CreateDirectoryW(Planted.c_str(), nullptr);
    CopyFileOrFail(OwnFolder() + L"corvel_vboxmanage_standin.exe", Planted + L"VBoxManage.exe");
    const std::wstring Cwd = FreshFolder(L"starter-cwd");
    CopyFileOrFail(OwnFolder() + L"corvel_vboxmanage_standin.exe", Cwd + L"VBoxManage.exe");
    TJournal Journal(L"C:\\corvel-tests\\starter-journal.txt");
    TStarter S(L"StarterE2E-Planted");
    DeleteTree(S.ConfigFolder);
    {
        // The planted folder goes in front of the others, so that a search along PATH would meet
        // it first.
        const std::wstring WithPlanted = Planted + L";" + CorvelUtils::EnvironmentVariable(L"PATH");
        TEnvironment Path(L"PATH", WithPlanted.c_str());
        TCurrentFolder Here(Cwd);
        // A new process takes over PATH and the current folder from its parent when it is created,
        // so both need to be changed only around the start.
        S.Start();
    }
    ASSERT_NE(S.Form, nullptr);
    Click(S.C(IdButtonStartStop));
    HWND Error = nullptr;
    ASSERT_TRUE(WaitUntil([&] { return (Error = S.ErrorWindow()) != nullptr; }));
    EXPECT_EQ(SplitCrLf(TextOf(FindControl(Error, IdMemoError))).back(), L"binary \"VBoxManage\" not found");
    Click(FindControl(Error, IdButtonErrorOK));
    EXPECT_EQ(S.Program->WaitForExit(), 0);
    // The unfiltered list is used on purpose: even a harmless poll would show that a planted copy
    // had been run.
    EXPECT_TRUE(VBoxManageCalls(Journal).empty()) << "no planted copy ran";
    // A program that is not found is saved as an empty path, while the manager keeps its own.
    EXPECT_EQ(S.Config(), "[AppConfig]\r\nVirtualBoxPath=C:\\Program Files\\Oracle\\VirtualBox\\VirtualBox.exe\r\n"
                          "VBoxManagePath=\r\n");
    DeleteTree(Planted);
    DeleteTree(Cwd);
}

TEST(Starter, AdvancedStartsTheManager)
{
    TVirtualBoxStandins Standins;
    TJournal Journal(L"C:\\corvel-tests\\starter-journal.txt");
    TStarter S(L"StarterE2E-Advanced");
    S.Start();
    ASSERT_NE(S.Form, nullptr);
    // Alt+A, typed as a person types it, presses Advanced.
    SetForegroundWindow(S.Form);
    ASSERT_TRUE(WaitUntil([&] { return FocusedControl(S.Form) != nullptr; }, 5000));
    TypeKey('A', false, true);
    ASSERT_TRUE(WaitUntil([&] {
        const auto L = Journal.Lines();
        return std::find(L.begin(), L.end(), "VirtualBox: started") != L.end();
    }));
    // Close the manager stand-in.
    HWND Manager = nullptr;
    WaitUntil([&] { return (Manager = FindWindowW(L"CorvelVirtualBoxStandin", nullptr)) != nullptr; }, 10000);
    if (Manager)
        PostMessageW(Manager, WM_CLOSE, 0, 0);
    RequestClose(S.Form);
    EXPECT_EQ(S.Program->WaitForExit(), 0);
}

// Two different repairs in one file: the manager's path is right but in quotation marks, which are
// removed, and VBoxManage's path leads nowhere and is replaced by the default. The foreign section
// must come through unchanged.
TEST(Starter, StaleConfiguredPathIsRepairedAndWrittenBack)
{
    TVirtualBoxStandins Standins;
    TStarter S(L"StarterE2E-Stale");
    DeleteTree(S.ConfigFolder);
    // The settings file is laid down before the first start, so its folder has to be made by the
    // test.
    CreateDirectoryW(S.ConfigFolder.c_str(), nullptr);
    WriteBytes(S.ConfigFile,
               "[AppConfig]\r\nVirtualBoxPath=\"C:\\Program Files\\Oracle\\VirtualBox\\VirtualBox.exe\"\r\n"
               "VBoxManagePath=C:\\gone\\VBoxManage.exe\r\n[Keep]\r\nThis=stays\r\n");
    S.Start();
    ASSERT_NE(S.Form, nullptr);
    RequestClose(S.Form);
    EXPECT_EQ(S.Program->WaitForExit(), 0);
    EXPECT_EQ(S.Config(), DEFAULT_CONFIG + "[Keep]\r\nThis=stays\r\n");
}

// An older starter searched PATH and the whole drive, and may have stored a copy that another
// account put there: a stored path is kept only at VirtualBox's own places, and the copies
// elsewhere are neither run nor written back.
TEST(Starter, AStoredPathOutsideVirtualBoxsPlacesIsNotTaken)
{
    TVirtualBoxStandins Standins;
    const std::wstring Planted = L"C:\\0\\";
    CreateDirectoryW(Planted.c_str(), nullptr);
    // Not programs: a start of either would fail and say so.
    WriteBytes(Planted + L"VBoxManage.exe", "not VBoxManage");
    WriteBytes(Planted + L"VirtualBox.exe", "not VirtualBox");
    TJournal Journal(L"C:\\corvel-tests\\starter-journal.txt");
    TStarter S(L"StarterE2E-Stored");
    DeleteTree(S.ConfigFolder);
    CreateDirectoryW(S.ConfigFolder.c_str(), nullptr);
    WriteBytes(S.ConfigFile,
               "[AppConfig]\r\nVirtualBoxPath=C:\\0\\VirtualBox.exe\r\nVBoxManagePath=C:\\0\\VBoxManage.exe\r\n");
    S.Start();
    ASSERT_NE(S.Form, nullptr);
    ASSERT_TRUE(S.PressAndWaitFor(L"Stop Corvel"));
    const auto Commands = MachineCommands(Journal);
    EXPECT_NE(std::find(Commands.begin(), Commands.end(), "startvm Corvel-Gateway-Xfce"), Commands.end())
        << "started by VirtualBox's own VBoxManage";
    S.CloseLeavingCorvelRunning();
    EXPECT_EQ(S.Config(), DEFAULT_CONFIG);
    DeleteTree(Planted);
}

// UTF-16 LE with its byte-order mark, as Notepad saves "Unicode".
std::string Utf16File(const std::wstring& Text)
{
    std::string Bytes = "\xFF\xFE";
    for (wchar_t C : Text) {
        // The low byte comes first: the letter U+00EB becomes EB 00. On Windows wchar_t has 16
        // bits, so a character beyond that range is already two units, and each is written in the
        // same way.
        Bytes += static_cast<char>(C & 0xFF);
        Bytes += static_cast<char>(C >> 8);
    }
    return Bytes;
}

TEST(Starter, ASettingsFileSavedAsUnicodeKeepsItsPathsAndItsEncoding)
{
    TVirtualBoxStandins Standins;
    TStarter S(L"StarterE2E-Unicode");
    DeleteTree(S.ConfigFolder);
    CreateDirectoryW(S.ConfigFolder.c_str(), nullptr);
    // The manager where VirtualBox recorded its folder, with a letter outside ASCII.
    const std::wstring Manager = L"C:\\corvel-tests\\Zo\u00EB\\VirtualBox.exe";
    CreateDirectoryW(L"C:\\corvel-tests\\Zo\u00EB", nullptr);
    RecordVirtualBoxFolder(L"C:\\corvel-tests\\Zo\u00EB");
    CopyFileOrFail(OwnFolder() + L"corvel_virtualbox_standin.exe", Manager);
    const std::wstring Text =
        L"[AppConfig]\r\nVirtualBoxPath=" + Manager + L"\r\nVBoxManagePath=C:\\gone\\VBoxManage.exe\r\n";
    WriteBytes(S.ConfigFile, Utf16File(Text));
    S.Start();
    ASSERT_NE(S.Form, nullptr);
    RequestClose(S.Form);
    EXPECT_EQ(S.Program->WaitForExit(), 0);
    EXPECT_EQ(S.Config(), Utf16File(L"[AppConfig]\r\nVirtualBoxPath=" + Manager +
                                    L"\r\nVBoxManagePath=C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe\r\n"));
    RecordVirtualBoxFolder(L"");
    DeleteTree(L"C:\\corvel-tests\\Zo\u00EB");
}

// Here VBoxManage.exe exists but is no program, so the start of the process itself fails. That
// gives a message box and leaves the starter open, unlike a missing file, which brings the error
// window and ends the program.
TEST(Starter, ProgramThatCannotStartIsReportedAndTheCaptionStays)
{
    TVirtualBoxStandins Standins;
    TJournal Journal(L"C:\\corvel-tests\\starter-journal.txt");
    TStarter S(L"StarterE2E-Broken");
    S.StartWithoutPolling(Journal);
    ASSERT_NE(S.Form, nullptr);
    WriteBytes(VBOXMANAGE, "this is not a program");
    Click(S.C(IdButtonStartStop));
    HWND Box = S.Program->WaitForWindow(L"#32770", L"Corvel Starter", 10000);
    ASSERT_NE(Box, nullptr);
    const std::wstring Text = TextOfControls(Box);
    // The box shows the command line in quotation marks of its own, so two stand before the path:
    // one opens the quotation, the other belongs to the path.
    EXPECT_NE(
        Text.find(L"\"\"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe\" startvm Corvel-Workstation-Xfce\""),
        std::wstring::npos)
        << CorvelUtils::WideToUtf8(Text);
    EXPECT_NE(Text.find(L"error "), std::wstring::npos);
    PostMessageW(Box, WM_COMMAND, IDOK, 0);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(Box); }));
    EXPECT_EQ(TextOf(S.C(IdButtonStartStop)), L"Start Corvel");
    EXPECT_TRUE(MachineCommands(Journal).empty());
    RequestClose(S.Form);
    EXPECT_EQ(S.Program->WaitForExit(), 0);
}

// Checks one size and then a smaller one, so the controls have to follow the window in both
// directions.
TEST(Starter, ResizingKeepsTheGaps)
{
    TVirtualBoxStandins Standins;
    TStarter S(L"StarterE2E-Resize");
    S.Start();
    ASSERT_NE(S.Form, nullptr);
    for (const SIZE Size : {SIZE{900, 700}, SIZE{420, 520}}) {
        // This sets the outer size with frame and title bar, so the client area is read afterwards
        // instead of being computed.
        SetWindowPos(S.Form, nullptr, 0, 0, Size.cx, Size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT Client;
        GetClientRect(S.Form, &Client);
        auto RectIn = [&](HWND H) {
            RECT R;
            GetWindowRect(H, &R);
            // GetWindowRect gives screen coordinates, while the gaps are measured inside the
            // window. A RECT is two points in a row, hence the cast and the count of 2.
            MapWindowPoints(nullptr, S.Form, reinterpret_cast<POINT*>(&R), 2);
            return R;
        };
        const RECT Big = RectIn(S.C(IdButtonStartStop)), Small = RectIn(S.C(IdButtonAdvanced));
        const RECT State = RectIn(S.C(IdLabelState));
        EXPECT_EQ(Big.left, 10);
        EXPECT_EQ(Big.top, 10);
        EXPECT_EQ(Client.right - Big.right, 10);
        // The machines' state between the two buttons.
        EXPECT_EQ(State.top - Big.bottom, 10);
        EXPECT_EQ(Small.top - State.bottom, 10);
        EXPECT_EQ(State.left, 10);
        // Advanced has a fixed height of 100. In a client area of height H it reaches from H-110
        // to H-10, and the state label above it ends at H-120.
        EXPECT_EQ(Small.bottom - Small.top, 100);
        EXPECT_EQ(Client.bottom - Small.bottom, 10);
        EXPECT_EQ(Small.left, 10);
        EXPECT_EQ(Client.right - Small.right, 10);
    }
    RequestClose(S.Form);
    EXPECT_EQ(S.Program->WaitForExit(), 0);
}

// Saving fails on the way out. The starter must say so, still end normally, and leave alone the
// file that is in its way.
TEST(Starter, SettingsThatCannotBeSavedAreReportedAndNothingIsLost)
{
    TVirtualBoxStandins Standins;
    TStarter S(L"StarterE2E-Blocked");
    // A file where the configuration folder belongs: the folder cannot be made.
    DeleteTree(S.ConfigFolder);
    // DeleteTree is for a folder from an earlier run, this call for the blocking file that an
    // interrupted run may have left under the same name.
    DeleteFileW(S.ConfigFolder.c_str());
    WriteBytes(S.ConfigFolder, "somebody else's file");
    S.Start();
    ASSERT_NE(S.Form, nullptr);
    RequestClose(S.Form);
    const HWND Box = S.Program->WaitForWindow(L"#32770", L"Corvel Starter", 10000);
    ASSERT_NE(Box, nullptr);
    PostMessageW(Box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(S.Program->WaitForExit(), 0);
    EXPECT_EQ(ReadBytes(S.ConfigFolder), "somebody else's file");
    // Removed so that the next run of the starter under this name can make its folder again.
    DeleteFileW(S.ConfigFolder.c_str());
}

namespace {

// Whether Button's caption, in the font it has now, fits on one line inside its frame.
bool CaptionFits(HWND Button)
{
    const std::wstring Text = TextOf(Button);
    const HDC Dc = GetDC(Button);
    const HGDIOBJ Old = SelectObject(Dc, reinterpret_cast<HFONT>(SendMessageW(Button, WM_GETFONT, 0, 0)));
    SIZE Size{};
    GetTextExtentPoint32W(Dc, Text.c_str(), static_cast<int>(Text.size()), &Size);
    SelectObject(Dc, Old);
    ReleaseDC(Button, Dc);
    RECT Client;
    GetClientRect(Button, &Client);
    return Size.cx <= Client.right - 16;
}

// The control of Table (its ID 1) in a hidden window of its own, Width x Height, with the fonts for
// 96 DPI; the window goes with it. Table must outlive it.
struct TOneControl {
    TOneControl(const std::vector<CorvelWindowKit::TControlSpec>& Table, int Width, int Height)
        : Parent(CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, Width, Height, nullptr, nullptr, nullptr, nullptr))
    {
        if (Parent) {
            Set.CreateTable(Parent, Table);
            Set.CreateFonts(96);
        }
    }
    ~TOneControl()
    {
        if (Parent)
            DestroyWindow(Parent);
    }
    TOneControl(const TOneControl&) = delete;
    TOneControl& operator=(const TOneControl&) = delete;
    HWND Control() const { return Set.Control(1); }

    const HWND Parent;
    CorvelWindowKit::TControlSet Set;
};

} // namespace

// The big button's caption keeps the table's large font while it fits, and takes a smaller one
// while it would be cut ("Corvel is stopping..." on a narrow window or at a large text size).
TEST(StarterCaption, ALongCaptionTakesASmallerFontAndAShortOneItsOwnAgain)
{
    const std::vector<CorvelWindowKit::TControlSpec> Table = {
        {1, L"ButtonBig", CorvelWindowKit::TKind::Button, L"Start Corvel", 0, 0, 0, false, false, false, false, 64}};
    TOneControl Window(Table, 500, 200);
    ASSERT_NE(Window.Parent, nullptr);
    const HWND Button = Window.Control();
    MoveWindow(Button, 0, 0, 500, 200, FALSE);
    const auto Designed = SendMessageW(Button, WM_GETFONT, 0, 0);

    struct TCase {
        const wchar_t* Caption;
        bool OwnFont; // the table's font, which fits
    };
    for (const TCase& Case :
         {TCase{L"Start Corvel", true}, TCase{L"Corvel is stopping...", false}, TCase{L"Checking...", true},
          TCase{L"Corvel is stopping... (a longer caption still)", false}}) {
        SetWindowTextW(Button, Case.Caption);
        Window.Set.FitOneLine(1, 96);
        const std::string What = CorvelUtils::WideToUtf8(Case.Caption);
        EXPECT_TRUE(CaptionFits(Button)) << What;
        EXPECT_EQ(SendMessageW(Button, WM_GETFONT, 0, 0) == Designed, Case.OwnFont) << What;
    }
}

// A label whose table keeps it a height takes more where its text needs more lines (the starter's
// state line, the removal's last lines with the log's place), so that none of them is cut.
TEST(StarterCaption, ALabelTakesTheLinesItsTextNeedsBeyondItsTableHeight)
{
    const std::vector<CorvelWindowKit::TControlSpec> Table = {
        {1, L"LabelShort", CorvelWindowKit::TKind::Label, L"", 10, 0, 48, false, false, false, false, 18}};
    TOneControl Window(Table, 300, 400);
    ASSERT_NE(Window.Parent, nullptr);
    const HWND Label = Window.Control();
    ShowWindow(Label, SW_SHOWNA);
    const auto HeightWith = [&](const wchar_t* Text) {
        SetWindowTextW(Label, Text);
        Window.Set.Stack(Window.Parent, Table, 300, 400, {}, 96);
        RECT R;
        GetWindowRect(Label, &R);
        return static_cast<int>(R.bottom - R.top);
    };
    EXPECT_EQ(HeightWith(L"One line"), 48) << "the table's height while the text needs less";
    const wchar_t* Long = L"Corvel runs in a slower mode because Windows' own hypervisor is on. The Corvel "
                          L"installer's \"Disable Hyper-V\" turns it off. Log file: C:\\ProgramData\\Corvel\\Logs";
    const int Got = HeightWith(Long);
    RECT Client;
    GetClientRect(Label, &Client);
    const int Needed = CorvelUtils::MeasureTextHeight(
        Label, reinterpret_cast<HFONT>(SendMessageW(Label, WM_GETFONT, 0, 0)), Long, Client.right);
    EXPECT_GT(Needed, 48) << "the fixture's text must need more than the table's height";
    EXPECT_GE(Got, Needed);
}
