// The stand-ins themselves: they must behave like the programs they replace where the tests
// rely on it, or the end-to-end tests prove nothing.
#include "Processes_win.h"
#include "TextConv.h"
#include "WinTestSupport_win.h"
#include "WindowDriver_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

using namespace CorvelUtils;
using namespace WinTest;

namespace {

struct TResult {
    bool Ok;
    std::uint32_t Code;
    std::wstring Output;
};

TResult RunTool(const std::wstring& CommandLine)
{
    TStringList Out;
    TResult R{false, 0, L""};
    R.Ok = Execute(CommandLine, Out, R.Code);
    // The tool's text is the third of exactly four entries; with any other count Output stays
    // empty.
    if (Out.Count() == 4)
        R.Output = Out.Get(2);
    return R;
}

class VBoxManageStandin : public ::testing::Test {
protected:
    void SetUp() override
    {
        Folder = FreshFolder(L"vboxmanage-standin");
        CopyFileOrFail(OwnFolder() + L"corvel_vboxmanage_standin.exe", Folder + L"VBoxManage.exe");
        // The quotes are part of Tool, so a path with spaces stays one argument and each test
        // appends its arguments starting with a space.
        Tool = L"\"" + Folder + L"VBoxManage.exe\"";
    }
    // A VBoxManage.exe left on drive C would be found by the installer's drive search.
    void TearDown() override { DeleteTree(Folder); }
    std::wstring Folder, Tool;
};

} // namespace

TEST_F(VBoxManageStandin, ImportsAnApplianceAndControlsItsMachines)
{
    CopyFileOrFail(OwnFolder() + L"appended.ova", Folder + L"corvel.ova");
    // Starting from an empty list ties the machines found below to this import.
    EXPECT_EQ(RunTool(Tool + L" list vms").Output, L"");
    const TResult Import =
        RunTool(Tool + L" import \"" + Folder + L"corvel.ova\" --vsys 0 --eula accept --vsys 1 --eula accept");
    EXPECT_TRUE(Import.Ok) << Import.Output.c_str();
    const std::wstring List = RunTool(Tool + L" list vms").Output;
    // Position 0 makes the gateway the first entry, and the newline sought next makes the
    // workstation start a later line. The closing quote and brace pin the whole name, not a prefix
    // of it.
    EXPECT_EQ(List.find(L"\"Corvel-Gateway-Xfce\" {"), 0u);
    EXPECT_NE(List.find(L"\n\"Corvel-Workstation-Xfce\" {"), std::wstring::npos);

    struct TStep {
        std::wstring Args;
        bool Ok;
    };
    // The order matters, as each step meets the state left by those before it: the same startvm
    // succeeds once, then fails until a poweroff. The closing import fails because the machines of
    // the first one are still registered.
    const TStep Steps[] = {
        {L" startvm Corvel-Workstation-Xfce", true},
        {L" startvm Corvel-Workstation-Xfce", false}, // already running
        {L" controlvm Corvel-Workstation-Xfce poweroff", true},
        {L" controlvm Corvel-Workstation-Xfce poweroff", false}, // not running
        {L" startvm Nobody", false},
        {L" controlvm Nobody poweroff", false},
        {L" import \"" + Folder + L"corvel.ova\" --vsys 0 --eula accept --vsys 1 --eula accept", false}, // exists
    };
    for (const auto& S : Steps)
        EXPECT_EQ(RunTool(Tool + S.Args).Ok, S.Ok) << std::string(S.Args.begin(), S.Args.end());
}

TEST_F(VBoxManageStandin, RefusesDamagedAppliances)
{
    const std::string Good = ReadBytes(OwnFolder() + L"appended.ova");
    std::string Corrupt = Good;
    // Flipping one bit keeps the length unchanged, so this case differs from the truncated one:
    // only a check of the content can notice it.
    Corrupt[600] ^= 0x20; // inside the descriptor: its digest no longer matches
    const std::pair<const char*, std::string> Cases[] = {
        {"truncated", Good.substr(0, Good.size() / 2)},
        {"corrupt", Corrupt},
        {"empty", ""},
    };
    for (const auto& [Name, Bytes] : Cases) {
        SCOPED_TRACE(Name);
        WriteBytes(Folder + L"bad.ova", Bytes);
        const TResult R =
            RunTool(Tool + L" import \"" + Folder + L"bad.ova\" --vsys 0 --eula accept --vsys 1 --eula accept");
        EXPECT_FALSE(R.Ok);
        EXPECT_NE(R.Output.find(L"VBoxManage: error:"), std::wstring::npos);
        // Checked after every case, since a refused import must not leave a machine behind for the
        // next round.
        EXPECT_EQ(RunTool(Tool + L" list vms").Output, L"") << "nothing registered";
    }
}

TEST(InstallerStandins, SwitchesAndExitCodes)
{
    const std::wstring VcRedist = L"\"" + OwnFolder() + L"corvel_vcredist_standin.exe\"";
    EXPECT_EQ(RunTool(VcRedist + L" /install /quiet /norestart").Code, 0u);
    EXPECT_EQ(RunTool(VcRedist + L" /install").Code, 87u);
    // The setting stays in force for later runs until it is cleared with nullptr.
    SetStandinSetting(L"VCREDIST_EXIT", L"1638");
    EXPECT_EQ(RunTool(VcRedist + L" /install /quiet /norestart").Code, 1638u);
    SetStandinSetting(L"VCREDIST_EXIT", nullptr);

    const std::wstring VBoxInstaller = L"\"" + OwnFolder() + L"corvel_vbox_installer_standin.exe\"";
    EXPECT_EQ(RunTool(VBoxInstaller + L" --silent").Code, 87u);
    SetStandinSetting(L"VBOX_EXIT", L"1603");
    EXPECT_EQ(RunTool(VBoxInstaller + L" --silent --ignore-reboot").Code, 1603u);
    SetStandinSetting(L"VBOX_EXIT", nullptr);
    // Removed first, so the two programs found afterwards can only come from the successful run.
    DeleteTree(L"C:\\Program Files\\Oracle\\VirtualBox");
    EXPECT_EQ(RunTool(VBoxInstaller + L" --silent --ignore-reboot").Code, 0u);
    EXPECT_TRUE(FileExists(L"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe"));
    EXPECT_TRUE(FileExists(L"C:\\Program Files\\Oracle\\VirtualBox\\VirtualBox.exe"));
    DeleteTree(L"C:\\Program Files\\Oracle\\VirtualBox");
}

// Stand-ins started together, as a busy machine runs them, each appending its records: every
// record is in the journal, whole, on a line of its own.
TEST(StandinJournal, WritersAtOnceLoseNoRecord)
{
    const std::wstring Folder = FreshFolder(L"standin-journal");
    CopyFileOrFail(OwnFolder() + L"corvel_tool_standin.exe", Folder + L"timeout.exe");
    TJournal Journal(Folder + L"journal.txt");
    constexpr int WRITERS = 24;
    std::vector<PROCESS_INFORMATION> Started;
    for (int I = 0; I < WRITERS; ++I) {
        // CreateProcessW may write to its command line, so it gets a modifiable string of its own.
        std::wstring Line = L"\"" + Folder + L"timeout.exe\" " + std::to_wstring(I);
        STARTUPINFOW Startup{};
        Startup.cb = sizeof Startup;
        PROCESS_INFORMATION Info{};
        ASSERT_TRUE(CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                   &Startup, &Info));
        Started.push_back(Info);
    }
    // The journal is read only after every writer has ended; both handles of each process are ours
    // to close.
    for (const auto& Info : Started) {
        EXPECT_EQ(WaitForSingleObject(Info.hProcess, 60000), WAIT_OBJECT_0);
        CloseHandle(Info.hProcess);
        CloseHandle(Info.hThread);
    }
    const auto Lines = Journal.Lines();
    // Whole lines are compared, so a torn or joined record counts 0 and a repeated one 2.
    for (int I = 0; I < WRITERS; ++I)
        EXPECT_EQ(std::count(Lines.begin(), Lines.end(), "timeout: args " + std::to_string(I)), 1) << I;
    // 24 writers give 48 lines; the loop above accounts for half of them.
    EXPECT_EQ(Lines.size(), 2u * WRITERS) << "each writer's two records, and nothing else";
    DeleteTree(Folder);
}

// The stand-ins' settings reach them through the test prefix's registry alone: the shipped
// programs name no test setting at all, in either character width, and so read none.
TEST(Standins, TheShippedProgramsNameNoTestSetting)
{
    const std::vector<std::string> Names = {"CORVEL_STANDIN", "CorvelTestStandins", "CORVEL_STATUS_PAUSE"};
    for (const wchar_t* Program : {L"installer_without_payloads.exe", L"CorvelUninstall.exe", L"CorvelStarter.exe"}) {
        SCOPED_TRACE(WideToUtf8(Program));
        const std::string Bytes = ReadBytes(OwnFolder() + Program);
        // An empty or failed read would let every search below pass.
        ASSERT_GT(Bytes.size(), 100000u);
        for (const std::string& Name : Names) {
            std::string Wide;
            // Each ASCII character is followed by a zero byte, as UTF-16 little-endian stores it:
            // "CO" becomes 43 00 4F 00.
            for (const char C : Name)
                Wide += std::string{C, '\0'};
            EXPECT_EQ(Bytes.find(Name), std::string::npos) << Name;
            EXPECT_EQ(Bytes.find(Wide), std::string::npos) << Name << " (UTF-16)";
        }
    }
}

// Started elevated with --as-the-person, as `make run` starts it, the shell stand-in's window
// belongs to a process with the limited half of the token, as a signed-in person's shell does:
// the installer then takes it for the person at the desktop and imports the machines for them.
TEST(ShellStandin, AsThePersonItRunsUnelevated)
{
    std::optional<TDesktopShell> Shell;
    Shell.emplace(OwnFolder(), true, L" --as-the-person");
    ASSERT_TRUE(Shell->Ready());
    DWORD ShellProcess = 0;
    GetWindowThreadProcessId(GetShellWindow(), &ShellProcess);
    EXPECT_NE(ShellProcess, Shell->ProcessId()) << "the shell is the limited copy, not the elevated one";
    const HANDLE Process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, ShellProcess);
    ASSERT_NE(Process, nullptr);
    EXPECT_EQ(RunsElevated(Process), false) << "the shell runs elevated";
    // Stopped, the copy ends, and with it the elevated one.
    Shell.reset();
    EXPECT_EQ(WaitForSingleObject(Process, 30000), WAIT_OBJECT_0);
    CloseHandle(Process);
}
