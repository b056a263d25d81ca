// The common utilities against real child processes, files and volumes.
#include "ExeLookup_win.h"
#include "Files_win.h"
#include "Processes_win.h"
#include "Text_win.h"
#include "ExecuteCore.h"
#include "WinTestSupport_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

using namespace CorvelUtils;
using namespace WinTest;

namespace {

// Quoted because the folder may hold spaces; callers append the child's switches after the closing
// quote.
std::wstring Child() { return Quote(OwnFolder() + L"corvel_test_child.exe"); }

// The child's --bytes pattern.
std::string Pattern(std::size_t N)
{
    // Each row of 64 bytes ends in a line feed and starts at another character, so a lost, doubled
    // or swapped piece shows up in a comparison. Byte 0 is '!' (33), byte 1 is '(' (33 + 7), and
    // byte 64, the first of the second row, is 'z' (33 + 449 % 90 = 122). Values stay between 33
    // and 122 apart from the line feeds, which keeps the text plain ASCII.
    std::string S(N, ' ');
    for (std::size_t I = 0; I < N; ++I)
        S[I] = (I % 64 == 63) ? '\n' : static_cast<char>('!' + (I * 7 + I / 64) % 90);
    return S;
}

// Counts the passes of the message pump while it lives. The pump is one setting for the whole
// process, so keep one counter at a time: the destructor leaves no pump set, not the one before.
class TPumpCounter {
public:
    TPumpCounter()
    {
        // The lambda holds this object's address, so the counter must stay where it was made until
        // its destructor clears the pump.
        SetMessagePump([this] { ++Count; });
    }
    ~TPumpCounter() { SetMessagePump(nullptr); }
    int Count = 0;
};

} // namespace

// What a child writes and how it ends, against the runner's framing: the command line, the
// markers around the output as one entry (none without output), the result, and the same bytes
// seen piece by piece while the child runs.
TEST(Execute, OutputArrivesWholeInOrderAsOneEntry)
{
    struct TCase {
        const char* Name;
        std::wstring CommandLine;
        std::optional<std::wstring> Expected; // nothing: no output entry at all
        bool Result;
    };
    // Pure ASCII, so widening it byte by byte through the iterators below gives the same text as a
    // code page conversion.
    const std::string Big = Pattern(100000);
    const TCase Cases[] = {
        {"no output, exit code 0", Child() + L" --exit 0", std::nullopt, true},
        {"standard error only, exit code 1", Child() + L" --err \"went wrong\" --exit 1", L"went wrong", false},
        {"100,000 bytes", Child() + L" --bytes 100000", std::wstring(Big.begin(), Big.end()), true},
        {"stdout and stderr mixed in order", Child() + L" --out A1 --err B2 --out C3 --err D4", L"A1B2C3D4", true},
        {"written in the last moment", Child() + L" --out first --sleep 300 --out \" last words\"", L"first last words",
         true},
        {"line breaks kept as written", Child() + L" --out \"a\r\nb\nc\r\n\"", L"a\r\nb\nc\r\n", true},
        {"cmd's final line break kept", L"cmd.exe /c echo hello", L"hello\r\n", true},
        // A vendor installer asking a question on its console, a script's pause: nothing is ever
        // typed into the child, so its input must end rather than wait for ever.
        {"a child reading its input reads the end at once", Child() + L" --read-input", L"read 0 bytes", true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TStringList Out;
        // Neither 0 nor an exit code used below, so a call that leaves Code untouched fails the
        // check for the children that succeed.
        std::uint32_t Code = 99;
        std::string Seen;
        EXPECT_EQ(Execute(C.CommandLine, Out, Code, [&](std::string_view Bytes) { Seen += Bytes; }), C.Result);
        EXPECT_EQ(Code == 0, C.Result);
        // With output the list has four entries: command line, 48 '>' signs, the output, 48 '<'
        // signs. Without output it has three. The later tests rely on this when they expect a
        // count of 4 and read the output at index 2.
        std::vector<std::wstring> Expected{L"Execute: " + C.CommandLine, std::wstring(48, L'>')};
        if (C.Expected)
            Expected.push_back(*C.Expected);
        Expected.push_back(std::wstring(48, L'<'));
        EXPECT_EQ(Out.All(), Expected);
        // The pieces are joined before they are converted, so where the runner cuts them does not
        // matter. A child without output must leave Seen empty.
        EXPECT_EQ(AnsiToWide(Seen), C.Expected.value_or(L""));
    }
}

TEST(Execute, ProgramThatCannotStart)
{
    const std::wstring Missing = L"C:\\corvel-tests\\no-such-folder\\nothing.exe --x";
    // A path that leads nowhere and an empty command line must fail alike.
    for (const std::wstring& Cmd : {Missing, std::wstring()}) {
        TStringList Installer;
        EXPECT_THROW(Execute(Cmd, Installer), EProcessError);
        // The strict runner logs the failure as a second entry before it throws; the lenient one
        // below throws the same type but leaves only the command line in the list.
        EXPECT_EQ(Installer.All(), (std::vector<std::wstring>{L"Execute: " + Cmd, L"Could not execute command!"}));

        TStringList Starter;
        EXPECT_THROW(Lenient::Execute(Cmd, Starter), EProcessError);
        EXPECT_EQ(Starter.All(), (std::vector<std::wstring>{L"Execute: " + Cmd}));
    }
    // The loop above already checks that this command throws; here only the message is read. It
    // must name the program and carry Windows' error number, 2 being ERROR_FILE_NOT_FOUND.
    try {
        TStringList Out;
        Execute(Missing, Out);
    } catch (const EProcessError& E) {
        const std::string Message = E.what();
        EXPECT_NE(Message.find("nothing.exe"), std::string::npos) << Message;
        EXPECT_NE(Message.find("error 2"), std::string::npos) << Message;
    }
}

TEST(Execute, PlantedCmdInTheCurrentFolderIsNotRun)
{
    // Given a bare program name, Windows' own search tries the current folder before the system
    // folder, so the copy planted here would win if the command line were passed on unresolved.
    const std::wstring Folder = FreshFolder(L"planted-cmd");
    CopyFileOrFail(OwnFolder() + L"corvel_test_child.exe", Folder + L"cmd.exe");
    TCurrentFolder Here(Folder);
    TStringList Out;
    const std::wstring Cmd = L"cmd.exe /c echo from-the-system-cmd";
    EXPECT_TRUE(Execute(Cmd, Out));
    ASSERT_EQ(Out.Count(), 4u);
    EXPECT_EQ(Out.Get(0), L"Execute: " + Cmd);
    EXPECT_EQ(Out.Get(2), L"from-the-system-cmd\r\n");
}

TEST(Execute, WindowMessagesArePumpedWhileTheChildRuns)
{
    TPumpCounter Pump;
    TStringList Out;
    EXPECT_TRUE(Execute(Child() + L" --sleep 1000", Out));
    // At least one pass per 100 ms of the child's second.
    EXPECT_GE(Pump.Count, 8);
}

TEST(Execute, GrandchildHoldingThePipeDoesNotKeepTheRunnerWaiting)
{
    // The grandchild inherits the child's end of the output pipe and lives on for 4 s;
    // the runner is done once the child has ended and nothing is waiting.
    TStringList Out;
    const DWORD Start = GetTickCount();
    EXPECT_TRUE(Execute(Child() + L" --out launched --spawn-sleeper 4000", Out));
    // Between the two outcomes: waiting for the pipe to close would take the grandchild's 4000 ms,
    // waiting for the child alone far less. The unsigned subtraction stays right even if the tick
    // count wraps round in between.
    EXPECT_LT(GetTickCount() - Start, 3000u);
    ASSERT_EQ(Out.Count(), 4u);
    EXPECT_EQ(Out.Get(2), L"launched");
}

// Gives each test a fresh folder tree under Root and a PATH that ends in its "onpath" folder. PATH
// belongs to the whole process, so TearDown puts it back for the tests that follow.
class EnsureExePathTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Root = FreshFolder(L"lookup");
        for (const wchar_t* Sub : {L"default", L"onpath", L"cwd", L"deep\\a", L"deep\\b", L"dir.exe"}) {
            std::wstring Path = Root;
            std::wstring Rest = Sub;
            std::size_t Start = 0;
            // CreateDirectoryW makes one level at a time, so the path is built up piece by piece:
            // "deep\a" makes "deep" and then "deep\a". For "deep\b" the first call fails because
            // "deep" exists, which is harmless. After the last piece Start is one past the size,
            // and the loop ends.
            while (Start <= Rest.size()) {
                auto End = Rest.find(L'\\', Start);
                if (End == std::wstring::npos)
                    End = Rest.size();
                Path += Rest.substr(Start, End - Start) + L"\\";
                CreateDirectoryW(Path.c_str(), nullptr);
                Start = End + 1;
            }
        }
        // 32767 characters is the most Windows allows for an environment variable, so the value
        // fits whatever PATH holds.
        wchar_t Buffer[32767];
        const DWORD N = GetEnvironmentVariableW(L"PATH", Buffer, 32767);
        SavedPath.assign(Buffer, N);
        SetEnvironmentVariableW(L"PATH", (SavedPath + L";" + Root + L"onpath").c_str());
    }
    void TearDown() override
    {
        SetEnvironmentVariableW(L"PATH", SavedPath.c_str());
        DeleteTree(Root);
    }
    std::wstring Root;
    std::wstring SavedPath;
};

TEST_F(EnsureExePathTest, TheTrustedPlacesAndNeverASearch)
{
    // One byte is enough: these files are looked up but not started.
    WriteBytes(Root + L"default\\tool-a.exe", "x");
    WriteBytes(Root + L"default\\tool-b.exe", "x");
    WriteBytes(Root + L"onpath\\tool-c.exe", "x");
    WriteBytes(Root + L"cwd\\tool-e.exe", "x");
    WriteBytes(Root + L"deep\\a\\tool-f.exe", "x");
    struct TCase {
        const char* Name;
        std::wstring Target;
        std::wstring Default;
        std::wstring Expected;
    };
    const TCase Cases[] = {
        {"a target at the default's place, in other letters, is kept", Root + L"DEFAULT\\.\\TOOL-A.exe",
         Root + L"default\\tool-a.exe", Root + L"DEFAULT\\.\\TOOL-A.exe"},
        // Relative to the current folder, it names the default only from there.
        {"a relative target gives way to the default's full path", L"..\\default\\tool-a.exe",
         Root + L"default\\tool-a.exe", Root + L"default\\tool-a.exe"},
        // An older starter's search may have stored such a path.
        {"an existing target elsewhere gives way to the default", Root + L"default\\tool-b.exe",
         Root + L"default\\tool-a.exe", Root + L"default\\tool-a.exe"},
        {"empty target takes the default", L"", Root + L"default\\tool-a.exe", Root + L"default\\tool-a.exe"},
        {"folder at the target path counts as missing", Root + L"dir.exe", Root + L"default\\tool-a.exe",
         Root + L"default\\tool-a.exe"},
        // Files that another account could have put there are never found.
        {"a copy on PATH", L"", Root + L"missing\\tool-c.exe", L""},
        {"a copy in the current folder", L"", Root + L"missing\\tool-e.exe", L""},
        {"a copy somewhere on the drive", Root + L"gone\\tool-f.exe", Root + L"missing\\tool-f.exe", L""},
    };
    TSystemToolSwap Where(L"where.exe", OwnFolder() + L"corvel_where_standin.exe");
    TJournal Journal(Root + L"journal.txt");
    TCurrentFolder Here(Root + L"cwd");
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A copy, because EnsureExePath rewrites its first argument: to the path it settles on, or
        // to an empty string when it returns false.
        std::wstring Target = C.Target;
        EXPECT_EQ(EnsureExePath(Target, C.Default), !C.Expected.empty());
        EXPECT_EQ(Target, C.Expected);
    }
    EXPECT_TRUE(Journal.Lines().empty()) << "no drive search ran";
}

TEST(AppDiskGetFreeSpace, DriveLettersRelativePathsAndFailures)
{
    const std::int64_t Upper = AppDiskGetFreeSpace(L"C:\\windows");
    const std::int64_t Lower = AppDiskGetFreeSpace(L"c:\\windows");
    // Stops here on failure: two results of -1 would differ by 0 and pass the comparisons below.
    ASSERT_GT(Upper, 0);
    // Other processes write to the same disk; the two figures are taken moments apart.
    const std::int64_t Slack = 64LL << 20;
    EXPECT_LT(std::llabs(Upper - Lower), Slack);

    TCurrentFolder Here(L"C:\\");
    EXPECT_LT(std::llabs(AppDiskGetFreeSpace(L"relative\\path") - Upper), Slack);
    EXPECT_LT(std::llabs(AppDiskGetFreeSpace(L"") - Upper), Slack);

    // A network path has no drive letter, so the answer is -1, as it is for a letter without a
    // drive.
    EXPECT_EQ(AppDiskGetFreeSpace(L"\\\\server\\share\\x"), -1);
    const DWORD Drives = GetLogicalDrives();
    wchar_t Free = 0;
    for (wchar_t L = L'Y'; L >= L'D'; --L) {
        // Bit 0 of the mask stands for A, so D is bit 3 and Y is bit 24; a clear bit is a letter
        // not in use.
        if (!(Drives & (1u << (L - L'A')))) {
            Free = L;
            break;
        }
    }
    ASSERT_NE(Free, 0);
    EXPECT_EQ(AppDiskGetFreeSpace(std::wstring{Free, L':', L'\\', L'x'}), -1);
}

TEST(StreamSaveToFile, BlockBoundariesAndPumps)
{
    const std::wstring Folder = FreshFolder(L"stream-save");
    struct TCase {
        std::size_t Size;
        int Pumps;
    };
    // The pump runs between blocks of 1048576 bytes, not after the last: exactly one block gives 0
    // passes, one byte more gives 1. The empty stream comes last and reuses the same file name, so
    // it must also cut the earlier 1048577 bytes down to none.
    for (const TCase& C : {TCase{1048576, 0}, TCase{1048577, 1}, TCase{0, 0}}) {
        SCOPED_TRACE(C.Size);
        const std::string Bytes = Pattern(C.Size);
        TMemoryStream Source(std::vector<std::uint8_t>(Bytes.begin(), Bytes.end()));
        TPumpCounter Pump;
        TStringList Out;
        const std::wstring Target = Folder + L"block.bin";
        StreamSaveToFile(Source, Target, Out);
        EXPECT_EQ(Pump.Count, C.Pumps);
        EXPECT_EQ(Out.All(), std::vector<std::wstring>{L"Info: stream saved to " + Target});
        EXPECT_EQ(ReadBytes(Target), Bytes);
    }
}

TEST(StreamSaveToFile, FromTheMiddleOfAFileOntoALongerFile)
{
    const std::wstring Folder = FreshFolder(L"stream-middle");
    const std::string Bytes = Pattern(3 * 1048576 + 123);
    WriteBytes(Folder + L"source.bin", Bytes);
    WriteBytes(Folder + L"target.bin", std::string(5 * 1048576, 'z'));
    TFileStream Source(Folder + L"source.bin");
    // Saving starts at the source's position, not at its beginning. From 1048653 to the end at
    // 3145851 are 2097198 bytes: two full blocks and 46 bytes more.
    Source.Seek(1048576 + 77);
    TStringList Out;
    StreamSaveToFile(Source, Folder + L"target.bin", Out);
    EXPECT_EQ(Out.All(), std::vector<std::wstring>{L"Info: stream saved to " + Folder + L"target.bin"});
    // The whole file is compared, so any of the 5 MiB of old 'z' bytes left behind the new end
    // would fail here.
    EXPECT_EQ(ReadBytes(Folder + L"target.bin"), Bytes.substr(1048576 + 77));
    EXPECT_EQ(Source.Position(), Source.Size());
}

TEST(StreamSaveToFile, FolderThatDoesNotExistIsOneErrorLine)
{
    TMemoryStream Source(std::vector<std::uint8_t>(10, 1));
    TStringList Out;
    const std::wstring Target = L"C:\\corvel-tests\\no-such-folder\\x.bin";
    // Unlike Execute, a failed save does not throw; the one line in Out is how the caller learns
    // of it.
    EXPECT_NO_THROW(StreamSaveToFile(Source, Target, Out));
    EXPECT_EQ(Out.All(), std::vector<std::wstring>{L"Error: could not save stream to " + Target});
    EXPECT_FALSE(FileExists(Target));
}
