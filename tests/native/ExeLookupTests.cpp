#include "CorvelErrors.h"
#include "ExeLookup.h"
#include "ExecuteCore.h"

#include <gtest/gtest.h>

#include <set>

using namespace CorvelUtils;

namespace {

const std::wstring DEFAULT = L"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe";

class TFakeSystem final : public IExeLookupSystem {
public:
    std::set<std::wstring> Files;
    std::wstring PathHit;           // what the folder search returns
    std::wstring DriveSearchOutput; // empty: the command printed nothing
    bool DriveSearchFails = false;
    std::vector<std::wstring> Searched;
    std::vector<std::wstring> DriveCommands;

    std::wstring Recorded; // VirtualBox's recorded folder

    bool FileExists(const std::wstring& Path) override { return Files.count(Path) > 0; }
    std::wstring RecordedVirtualBoxFolder() override { return Recorded; }
    std::wstring FindDefaultExecutablePath(const std::wstring& FileName) override
    {
        Searched.push_back(FileName);
        return PathHit;
    }
    void RunDriveSearch(const std::wstring& CommandLine, TStrings& SL) override
    {
        DriveCommands.push_back(CommandLine);
        SL.Add(L"Execute: " + CommandLine);
        if (DriveSearchFails) {
            SL.Add(L"Could not execute command!");
            throw EProcessError("cannot start where");
        }
        SL.Add(OUTPUT_OPEN_MARKER);
        if (!DriveSearchOutput.empty())
            SL.Add(DriveSearchOutput);
        SL.Add(OUTPUT_CLOSE_MARKER);
    }
};

} // namespace

TEST(EnsureExePath, Situations)
{
    struct TCase {
        const char* Name;
        std::wstring Target;
        std::set<std::wstring> Files;
        std::wstring PathHit;
        std::wstring DriveOutput;
        std::wstring ExpectedPath;
        bool ExpectedResult;
        bool ExpectSearch;
        bool ExpectDriveSearch;
    };
    const std::wstring Elsewhere = L"D:\\Tools\\VBoxManage.exe";
    const std::wstring OnPath = L"C:\\bin\\VBoxManage.exe";
    const std::wstring Deep1 = L"C:\\A\\VBoxManage.exe";
    const std::wstring Deep2 = L"C:\\B\\VBoxManage.exe";
    const TCase Cases[] = {
        {"target exists", Elsewhere, {Elsewhere, DEFAULT}, L"", L"", Elsewhere, true, false, false},
        {"empty target, default present", L"", {DEFAULT}, L"", L"", DEFAULT, true, false, false},
        {"stale target, default present", L"C:\\old\\VBoxManage.exe", {DEFAULT}, L"", L"", DEFAULT, true, false, false},
        {"target equals missing default", DEFAULT, {OnPath}, OnPath, L"", OnPath, true, true, false},
        {"found on PATH", L"", {OnPath}, OnPath, L"", OnPath, true, true, false},
        {"path search hit that is not a file", L"", {}, OnPath, L"", L"", false, true, true},
        {"drive search, first line wins",
         L"",
         {Deep1, Deep2},
         L"",
         Deep1 + L"\r\n" + Deep2 + L"\r\n",
         Deep1,
         true,
         true,
         true},
        {"drive search line names no file", L"", {}, L"", L"INFO: Could not find files\r\n", L"", false, true, true},
        {"nothing anywhere", L"C:\\gone.exe", {}, L"", L"", L"", false, true, true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeSystem S;
        S.Files = C.Files;
        S.PathHit = C.PathHit;
        S.DriveSearchOutput = C.DriveOutput;
        std::wstring Target = C.Target;
        EXPECT_EQ(EnsureExePathWith(S, Target, DEFAULT), C.ExpectedResult);
        EXPECT_EQ(Target, C.ExpectedPath);
        EXPECT_EQ(!S.Searched.empty(), C.ExpectSearch);
        if (C.ExpectSearch) {
            EXPECT_EQ(S.Searched.front(), L"VBoxManage.exe");
        }
        EXPECT_EQ(!S.DriveCommands.empty(), C.ExpectDriveSearch);
        if (C.ExpectDriveSearch) {
            EXPECT_EQ(S.DriveCommands.front(), L"where /r C:\\ VBoxManage.exe");
        }
    }
}

TEST(EnsureExePath, TheFolderVirtualBoxRecordedComesRightAfterTheDefault)
{
    const std::wstring Recorded = L"E:\\Apps\\VirtualBox";
    const std::wstring There = Recorded + L"\\VBoxManage.exe";
    const std::wstring OnPath = L"C:\\bin\\VBoxManage.exe";
    struct TCase {
        const char* Name;
        std::set<std::wstring> Files;
        std::wstring Expected;
    };
    const TCase Cases[] = {
        {"the default first", {DEFAULT, There, OnPath}, DEFAULT},
        {"then the recorded folder, before PATH", {There, OnPath}, There},
        {"a recorded folder without the program", {OnPath}, OnPath},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeSystem S;
        S.Recorded = Recorded;
        S.Files = C.Files;
        S.PathHit = OnPath;
        std::wstring Target;
        EXPECT_TRUE(EnsureExePathWith(S, Target, DEFAULT));
        EXPECT_EQ(Target, C.Expected);
    }
}

TEST(EnsureExePath, SearchesForTheDefaultsFileNameNotTheTargets)
{
    TFakeSystem S;
    std::wstring Target = L"C:\\x\\Other.exe";
    EnsureExePathWith(S, Target, L"C:\\Program Files\\CorvelStarter\\CorvelStarter.exe");
    ASSERT_EQ(S.Searched.size(), 1u);
    EXPECT_EQ(S.Searched[0], L"CorvelStarter.exe");
    EXPECT_EQ(S.DriveCommands[0], L"where /r C:\\ CorvelStarter.exe");
}

TEST(EnsureExePath, ADriveSearchThatCannotRunRaisesOrCountsAsNotFound)
{
    TFakeSystem S;
    S.DriveSearchFails = true;
    std::wstring Target = L"C:\\stale\\VBoxManage.exe";
    EXPECT_THROW(EnsureExePathWith(S, Target, DEFAULT), EProcessError);

    Target = L"C:\\stale\\VBoxManage.exe";
    EXPECT_FALSE(EnsureExePathWith(S, Target, DEFAULT, TSearchFailure::NotFound));
    EXPECT_EQ(Target, L"");
}

TEST(FindExecutableInFolders, CurrentFolderThenPathInOrderThenExeRetry)
{
    struct TCase {
        const char* Name;
        std::wstring FileName;
        std::set<std::wstring> Files;
        std::wstring Expected;
    };
    const std::wstring Path = L"C:\\one;;\"C:\\two dirs\";C:\\three\\";
    const TCase Cases[] = {
        {"current folder first", L"tool.exe", {L"C:\\cwd\\tool.exe", L"C:\\one\\tool.exe"}, L"C:\\cwd\\tool.exe"},
        {"first PATH folder wins", L"tool.exe", {L"C:\\one\\tool.exe", L"C:\\three\\tool.exe"}, L"C:\\one\\tool.exe"},
        {"quoted PATH entry", L"tool.exe", {L"C:\\two dirs\\tool.exe"}, L"C:\\two dirs\\tool.exe"},
        {"trailing separator", L"tool.exe", {L"C:\\three\\tool.exe"}, L"C:\\three\\tool.exe"},
        {"no extension retried with .exe", L"tool", {L"C:\\three\\tool.exe"}, L"C:\\three\\tool.exe"},
        {"extension given: no retry", L"tool.com", {L"C:\\one\\tool.com.exe"}, L""},
        {"empty name", L"", {L"C:\\one\\"}, L""},
        {"nothing", L"tool.exe", {}, L""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(FindExecutableInFolders(C.FileName, L"C:\\cwd", Path,
                                          [&](const std::wstring& P) { return C.Files.count(P) > 0; }),
                  C.Expected);
    }
}

TEST(FirstCapturedLine, TakesTheFramedEntryUpToItsFirstLineBreak)
{
    EXPECT_EQ(
        FirstCapturedLine(TStringList{L"Execute: w", OUTPUT_OPEN_MARKER, L"C:\\a.exe\nC:\\b.exe", OUTPUT_CLOSE_MARKER}),
        L"C:\\a.exe");
    EXPECT_EQ(FirstCapturedLine(TStringList{L"Execute: w", OUTPUT_OPEN_MARKER, L"C:\\a.exe", OUTPUT_CLOSE_MARKER}),
              L"C:\\a.exe");
    EXPECT_EQ(FirstCapturedLine(TStringList{L"Execute: w", OUTPUT_OPEN_MARKER, OUTPUT_CLOSE_MARKER}), L"");
    EXPECT_EQ(FirstCapturedLine(TStringList{L"Execute: w", L"Exception: x", OUTPUT_OPEN_MARKER, OUTPUT_CLOSE_MARKER}),
              L"");
    EXPECT_EQ(FirstCapturedLine(TStringList{L"Execute: w", L"Could not execute command!"}), L"");
}

TEST(ExtractFileName, AfterLastSeparatorOrDriveColon)
{
    EXPECT_EQ(ExtractFileName(L"C:\\a\\b\\VBoxManage.exe"), L"VBoxManage.exe");
    EXPECT_EQ(ExtractFileName(L"C:tool.exe"), L"tool.exe");
    EXPECT_EQ(ExtractFileName(L"a/b.exe"), L"b.exe");
    EXPECT_EQ(ExtractFileName(L"plain.exe"), L"plain.exe");
    EXPECT_EQ(ExtractFileName(L"C:\\dir\\"), L"");
}
