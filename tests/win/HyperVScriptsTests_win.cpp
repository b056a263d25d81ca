// The two Hyper-V scripts run by Wine's cmd.exe, with stand-ins in the system folder for
// the tools they call. Wine's `ver` reports 0.18362, so the unchanged scripts stop at the
// version check; the paths beyond it run a copy whose check accepts any version it could read.
#include "Processes_win.h"
#include "TextConv.h"
#include "WinTestSupport_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <memory>

using namespace CorvelUtils;
using namespace WinTest;

namespace {

const std::string BANNER_EQ(73, '=');
const std::string BANNER_DASH(73, '-');
const std::string PAUSE_PROMPT = "Press any key to continue";
// Takes the place of the script's version comparison and, like it, ends in an opening parenthesis,
// so the block that follows stays whole. Only a version that could not be read still stops the
// copy.
const std::string VERSION_READ_CHECK = "if not defined WINVER (";

struct TScript {
    std::wstring FileName;
    std::vector<std::vector<std::string>> Sections; // tool + arguments, as the stand-ins record them
    std::string VersionMessage;
    std::string Question;
    std::string GoAhead;
    std::string Closing;
};

// These three strings must stay above the two tables: constants of one file are initialised in
// order of definition, and the tables build their commands from them.
const std::string HVCI = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\"
                         "HypervisorEnforcedCodeIntegrity";
const std::string DG = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\DeviceGuard";
const std::string SGSL = "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\SystemGuard";

// Ten sections with 15 commands, in the order the script has to run them. The launch type is set
// twice in the first, so its last value is off.
const TScript DISABLE = {
    L"DisableHyperV.bat",
    {
        {"bcdedit /set hypervisorlaunchtype auto", "bcdedit /set hypervisorlaunchtype off"},
        {"dism /Online /Disable-Feature:Microsoft-Hyper-V /NoRestart"},
        {"dism /Online /Disable-Feature:Microsoft-Windows-Subsystem-Linux /NoRestart"},
        {"dism /Online /Disable-Feature:HypervisorPlatform /NoRestart"},
        {"dism /Online /Disable-Feature:VirtualMachinePlatform /NoRestart"},
        {"reg add " + HVCI + " /v Enabled /t REG_DWORD /d 0 /f",
         "reg add " + HVCI + " /v WasEnabledBy /t REG_DWORD /d 2 /f"},
        {"reg delete " + DG + " /v EnableVirtualizationBasedSecurity /f",
         "reg delete " + DG + " /v RequirePlatformSecurityFeatures /f"},
        {"bcdedit /set {0cb3b571-2f2e-4343-a879-d86a476d7215} loadoptions DISABLE-LSA-ISO,DISABLE-VBS",
         "bcdedit /set vsmlaunchtype off"},
        {"reg add HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Lsa /v LsaCfgFlags /t REG_DWORD /d 0 /f",
         "reg add HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Microsoft\\Windows\\DeviceGuard /v LsaCfgFlags /t REG_DWORD "
         "/d 0 /f"},
        {"reg add " + SGSL + " /v Enabled /t REG_DWORD /d 0 /f"},
    },
    "This system is not running Windows 10 or higher. Hyper-V generally does not need to be disabled on these systems.",
    "FINAL CONFIRMATION: Are you sure you want to disable Hyper-V?",
    "OK, disabling Hyper-V.",
    "All done. Hyper-V should now be disabled.",
};

// Six sections with 8 commands. It is not the mirror of DISABLE: the Hyper-V and Linux subsystem
// features, for example, have no command here.
const TScript UNDO = {
    L"UndoDisableHyperV.bat",
    {
        {"bcdedit /set hypervisorlaunchtype off", "bcdedit /set hypervisorlaunchtype auto"},
        {"dism /Online /Enable-Feature:HypervisorPlatform /NoRestart"},
        {"dism /Online /Enable-Feature:VirtualMachinePlatform /NoRestart"},
        {"reg add " + HVCI + " /v Enabled /t REG_DWORD /d 1 /f",
         "reg add " + HVCI + " /v WasEnabledBy /t REG_DWORD /d 2 /f"},
        {"reg add " + DG + " /v EnableVirtualizationBasedSecurity /t REG_DWORD /d 1 /f"},
        {"reg add " + SGSL + " /v Enabled /t REG_DWORD /d 1 /f"},
    },
    "This system is not running Windows 10 or higher. Hyper-V generally does not need to be enabled on these systems.",
    "FINAL CONFIRMATION: Are you sure you want to enable Hyper-V-related security features?",
    "OK, enabling security features.",
    "All done. Hyper-V-related security features should now be enabled.",
};

const TScript* const SCRIPTS[] = {&DISABLE, &UNDO};

std::wstring PayloadsFolder()
{
    std::wstring Folder = L"Z:" + Utf8ToWide(CORVEL_PAYLOADS_DIR);
    for (auto& C : Folder)
        if (C == L'/')
            C = L'\\';
    return Folder + L"\\";
}

// Ends lines at LF and drops one CR before it, so CRLF and LF text give the same lines. Empty
// lines are kept, but a final line end adds none: "a\r\n\r\nb\n" gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& Text)
{
    std::vector<std::string> Lines;
    std::size_t Start = 0;
    while (Start < Text.size()) {
        auto End = Text.find('\n', Start);
        if (End == std::string::npos)
            End = Text.size();
        std::string Line = Text.substr(Start, End - Start);
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        Lines.push_back(Line);
        Start = End + 1;
    }
    return Lines;
}

std::string WithVersionFixed(const std::string& Original)
{
    std::vector<std::string> Lines = SplitLines(Original);
    std::string Out;
    for (auto& Line : Lines) {
        // Only a line equal to this one in full is replaced; if the script's wording changes, the
        // text passes through with no line altered and OnlyTheVersionLineDiffers fails with a
        // count of 0.
        if (Line == "if not \"%WINVER%\" == \"10.0\" (")
            Line = VERSION_READ_CHECK;
        Out += Line + "\n";
    }
    return Out;
}

struct TRun {
    std::vector<std::string> Output;
    std::vector<std::string> Journal;
    // Starts as a failure, so a run that sets no exit code cannot pass for a successful one.
    std::uint32_t ExitCode = 1;
};

// Runs a script from a folder in which every tool also lies planted as a .bat and .exe
// file, answering pauses from a file when interactive.
class HyperVScripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A folder of each test's own: a folder the last test's script ran in may still be held for
        // a moment by its ending processes (Wine ends them asynchronously), and reusing it made
        // this test's set-up fail under load.
        Folder = FreshFolder(L"hyperv-scripts-" +
                             CorvelUtils::Utf8ToWide(testing::UnitTest::GetInstance()->current_test_info()->name()));
        const std::wstring Standin = OwnFolder() + L"corvel_tool_standin.exe";
        for (const wchar_t* Tool : {L"bcdedit", L"dism", L"reg", L"fltmc", L"timeout"}) {
            Swaps.push_back(std::make_unique<TSystemToolSwap>(std::wstring(Tool) + L".exe", Standin));
            // %~n0 is the batch file's own name without extension, so a planted reg.bat prints
            // PLANTED reg ran, which the quiet test looks for.
            WriteBytes(Folder + Tool + L".bat", "@echo PLANTED %~n0 ran\r\n");
            CopyFileOrFail(OwnFolder() + L"corvel_test_child.exe", Folder + Tool + L".exe");
        }
        // Each pause takes its key from this file; 20 line ends are more than the three pauses of
        // an interactive run need.
        WriteBytes(Folder + L"answers.txt", std::string(20, '\n'));
        SetStandinSetting(L"FLTMC_ERRORLEVEL", nullptr);
    }
    void TearDown() override
    {
        // The test without administrator rights sets this to 2, so it is put back before the next
        // test.
        SetStandinSetting(L"FLTMC_ERRORLEVEL", nullptr);
        Swaps.clear();
        DeleteTree(Folder);
    }

    void Place(const TScript& Script, bool FixVersion)
    {
        const std::string Original = ReadBytes(PayloadsFolder() + Script.FileName);
        WriteBytes(Folder + Script.FileName, FixVersion ? WithVersionFixed(Original) : Original);
    }

    // Runs the script with Folder as the current folder, which is what makes its bare name and
    // answers.txt resolve. The process's own current folder is put back afterwards.
    TRun RunScript(const TScript& Script, const std::wstring& Arguments)
    {
        TJournal Journal(Folder + L"journal.txt");
        wchar_t Saved[MAX_PATH];
        GetCurrentDirectoryW(MAX_PATH, Saved);
        SetCurrentDirectoryW(Folder.c_str());
        TStringList Out;
        std::wstring Cmd = L"cmd.exe /c " + Script.FileName;
        if (!Arguments.empty())
            Cmd += L" " + Arguments;
        // Quiet runs get the answers too, so an unexpected pause shows up as a prompt in the
        // output instead of holding the test.
        Cmd += L" < answers.txt";
        TRun Run;
        Execute(Cmd, Out, Run.ExitCode);
        SetCurrentDirectoryW(Saved);
        // The script's output is the third of four entries. With another count Output stays empty,
        // so tests check its size before they index it.
        if (Out.Count() == 4)
            Run.Output = SplitLines(WideToUtf8(Out.Get(2)));
        // The commands in order; who started each is not what these tests look at.
        for (const auto& Line : Journal.Lines())
            if (Line.find(": parent ") == std::string::npos)
                Run.Journal.push_back(Line);
        return Run;
    }

    std::wstring Folder;
    std::vector<std::unique_ptr<TSystemToolSwap>> Swaps;
};

// The rights check by fltmc comes first, with nothing after "args ". An interactive run adds one
// timeout per section, ahead of its commands: DISABLE gives 1 + 15 = 16 lines when quiet and 26
// when interactive.
std::vector<std::string> ExpectedJournal(const TScript& S, bool Interactive)
{
    std::vector<std::string> J{"fltmc: args "};
    for (const auto& Section : S.Sections) {
        if (Interactive)
            J.push_back("timeout: args 10 /nobreak");
        for (const auto& Cmd : Section) {
            const auto Space = Cmd.find(' ');
            J.push_back(Cmd.substr(0, Space) + ": args " + Cmd.substr(Space + 1));
        }
    }
    return J;
}

// Counts occurrences rather than lines, so two prompts on one line count as two. Until is the
// index of the first line left out.
int CountContaining(const std::vector<std::string>& Lines, const std::string& What, std::size_t Until)
{
    int N = 0;
    for (std::size_t I = 0; I < Until && I < Lines.size(); ++I) {
        for (auto P = Lines[I].find(What); P != std::string::npos; P = Lines[I].find(What, P + 1))
            ++N;
    }
    return N;
}

// Returns Lines.size() when nothing matches, so a comparison with the size tells whether the
// prefix was found.
std::size_t IndexOfPrefix(const std::vector<std::string>& Lines, const std::string& Prefix)
{
    for (std::size_t I = 0; I < Lines.size(); ++I)
        if (Lines[I].rfind(Prefix, 0) == 0)
            return I;
    return Lines.size();
}

bool Contains(const std::vector<std::string>& Lines, const std::string& What)
{
    return CountContaining(Lines, What, Lines.size()) > 0;
}

// The commands each section prints, with a continuation line joined to its command.
std::vector<std::vector<std::string>> PrintedSections(const std::vector<std::string>& Out)
{
    std::vector<std::vector<std::string>> Sections;
    // A section starts with an = banner, a - banner and another = banner, then a heading that ends
    // in "by running:". The bound I + 3 keeps all four reads inside the output.
    for (std::size_t I = 0; I + 3 < Out.size(); ++I) {
        if (Out[I] != BANNER_EQ || Out[I + 1] != BANNER_DASH || Out[I + 2] != BANNER_EQ)
            continue;
        // The length is tested first, because for a heading shorter than 11 characters the
        // subtraction would wrap around.
        if (Out[I + 3].size() < 11 || Out[I + 3].compare(Out[I + 3].size() - 11, 11, "by running:") != 0)
            continue;
        std::vector<std::string> Cmds;
        for (std::size_t K = I + 4; K < Out.size(); ++K) {
            // Eight spaces have to be tested before four, since a continuation line matches both.
            // "    reg add K" and then "        /v X" give "reg add K /v X".
            if (Out[K].rfind("        ", 0) == 0 && !Cmds.empty())
                Cmds.back() += " " + Out[K].substr(8);
            else if (Out[K].rfind("    ", 0) == 0)
                Cmds.push_back(Out[K].substr(4));
            else
                break;
        }
        Sections.push_back(Cmds);
    }
    return Sections;
}

} // namespace

TEST_F(HyperVScripts, QuietModeRunsEverySectionInOrderWithoutWaiting)
{
    for (const TScript* S : SCRIPTS) {
        SCOPED_TRACE(WideToUtf8(S->FileName));
        Place(*S, true);
        const TRun Run = RunScript(*S, L"/q");
        std::string Shown;
        for (const auto& L : Run.Output)
            Shown += L + "\n";
        // Comparing the whole list catches a missing, added or reordered command, and a timeout
        // that quiet mode should not start.
        EXPECT_EQ(Run.Journal, ExpectedJournal(*S, false)) << Shown;
        ASSERT_GE(Run.Output.size(), 3u);
        EXPECT_EQ(Run.Output.front(), BANNER_EQ);
        EXPECT_EQ(Run.Output[Run.Output.size() - 2], S->Closing);
        EXPECT_EQ(Run.Output.back(), "Reboot your system for the above changes to take effect.");
        EXPECT_FALSE(Contains(Run.Output, PAUSE_PROMPT));
        EXPECT_FALSE(Contains(Run.Output, "WARNING"));
        EXPECT_FALSE(Contains(Run.Output, "PLANTED"));
        EXPECT_EQ(PrintedSections(Run.Output), S->Sections);
        EXPECT_EQ(Run.ExitCode, 0u);
    }
}

// Run by hand from a folder where ver.txt cannot be written (here a folder of that name holds
// its place): the version is read through the user's temporary folder, and nothing of the
// folder in the way is removed.
TEST_F(HyperVScripts, TheVersionIsReadWhereTheScriptsFolderCannotBeWritten)
{
    CreateDirectoryW((Folder + L"ver.txt").c_str(), nullptr);
    WriteBytes(Folder + L"ver.txt\\keep.txt", "keep");
    wchar_t Temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, Temp), 0u);
    for (const TScript* S : SCRIPTS) {
        SCOPED_TRACE(WideToUtf8(S->FileName));
        Place(*S, true);
        const TRun Run = RunScript(*S, L"/q");
        EXPECT_EQ(Run.Journal, ExpectedJournal(*S, false));
        ASSERT_FALSE(Run.Output.empty());
        EXPECT_EQ(Run.Output.front(), BANNER_EQ) << "nothing printed before the first section";
        EXPECT_EQ(ReadBytes(Folder + L"ver.txt\\keep.txt"), "keep");
        WIN32_FIND_DATAW Found;
        // GetTempPathW ends the path with a backslash, so the pattern is appended directly. It
        // also matches a file left by another run.
        const HANDLE Find = FindFirstFileW((std::wstring(Temp) + L"CorvelHyperV-ver-*.txt").c_str(), &Found);
        EXPECT_EQ(Find, INVALID_HANDLE_VALUE) << "the file in the temporary folder is removed";
        if (Find != INVALID_HANDLE_VALUE)
            FindClose(Find);
    }
}

TEST_F(HyperVScripts, InteractiveModeWarnsPausesAndWaitsBeforeEachAction)
{
    for (const TScript* S : SCRIPTS) {
        // /Q in upper case is expected to act like no argument at all: only the lower-case /q is
        // quiet.
        for (const std::wstring Args : {L"", L"/Q"}) {
            SCOPED_TRACE(WideToUtf8(S->FileName + L" " + Args));
            Place(*S, true);
            const TRun Run = RunScript(*S, Args);
            EXPECT_EQ(Run.Journal, ExpectedJournal(*S, true));
            const auto FirstAction = IndexOfPrefix(Run.Output, "STANDIN timeout");
            // Also stops on empty output, where FirstAction and the size are both 0, so Output[0]
            // and back() below are in range.
            ASSERT_LT(FirstAction, Run.Output.size());
            EXPECT_EQ(CountContaining(Run.Output, PAUSE_PROMPT, FirstAction), 2);
            EXPECT_EQ(CountContaining(Run.Output, PAUSE_PROMPT, Run.Output.size()), 3);
            EXPECT_EQ(Run.Output[0].rfind("WARNING: Please read this entire message before proceeding", 0), 0u);
            EXPECT_TRUE(Contains(Run.Output, "NOTE: To exit this script, press Ctrl+C"));
            EXPECT_TRUE(Contains(Run.Output, S->Question));
            EXPECT_TRUE(Contains(Run.Output, S->GoAhead));
            // A missing banner fails here too, since its index is then the output size, which is
            // never below the other index.
            EXPECT_LT(IndexOfPrefix(Run.Output, BANNER_EQ), IndexOfPrefix(Run.Output, "STANDIN"));
            EXPECT_NE(Run.Output.back().find(PAUSE_PROMPT), std::string::npos);
            EXPECT_EQ(PrintedSections(Run.Output), S->Sections);
        }
    }
}

TEST_F(HyperVScripts, WithoutAdministratorRightsOnlyTheMessage)
{
    SetStandinSetting(L"FLTMC_ERRORLEVEL", L"2");
    const std::string Message =
        "This script must be run as administrator. Right-click it, and click \"Open as administrator\".";
    for (const TScript* S : SCRIPTS) {
        Place(*S, true);
        for (const std::wstring Args : {L"/q", L""}) {
            SCOPED_TRACE(WideToUtf8(S->FileName + L" " + Args));
            const TRun Run = RunScript(*S, Args);
            EXPECT_EQ(Run.Journal, std::vector<std::string>{"fltmc: args "});
            EXPECT_NE(Run.ExitCode, 0u) << "a script that could not act has failed";
            ASSERT_FALSE(Run.Output.empty());
            EXPECT_EQ(Run.Output[0], Message);
            if (Args.empty()) {
                ASSERT_EQ(Run.Output.size(), 2u);
                EXPECT_EQ(Run.Output[1].rfind(PAUSE_PROMPT, 0), 0u);
            } else {
                EXPECT_EQ(Run.Output.size(), 1u);
            }
        }
    }
}

TEST_F(HyperVScripts, UnchangedScriptsStopAtTheVersionCheckUnderWine)
{
    for (const TScript* S : SCRIPTS) {
        Place(*S, false);
        for (const std::wstring Args : {L"/q", L""}) {
            SCOPED_TRACE(WideToUtf8(S->FileName + L" " + Args));
            const TRun Run = RunScript(*S, Args);
            // Not even fltmc is journalled, so the version check comes before the rights check.
            EXPECT_TRUE(Run.Journal.empty());
            ASSERT_FALSE(Run.Output.empty());
            EXPECT_EQ(Run.Output[0], S->VersionMessage);
            EXPECT_EQ(Run.Output.size(), Args.empty() ? 2u : 1u);
            EXPECT_EQ(Run.ExitCode, 0u) << "nothing needed doing";
        }
    }
}

// Needs no fixture, since it reads the scripts and runs nothing. It guards the tests that run the
// copy: they say something about the real script only while one line differs.
TEST(HyperVScriptCopies, OnlyTheVersionLineDiffers)
{
    for (const TScript* S : SCRIPTS) {
        const auto Original = SplitLines(ReadBytes(PayloadsFolder() + S->FileName));
        const auto Fixed = SplitLines(WithVersionFixed(ReadBytes(PayloadsFolder() + S->FileName)));
        ASSERT_EQ(Original.size(), Fixed.size());
        int Differing = 0;
        for (std::size_t I = 0; I < Original.size(); ++I) {
            if (Original[I] != Fixed[I]) {
                ++Differing;
                EXPECT_EQ(Fixed[I], VERSION_READ_CHECK);
            }
        }
        EXPECT_EQ(Differing, 1);
    }
}
