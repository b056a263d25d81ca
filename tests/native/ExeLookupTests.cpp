/*
 * Checks how the path of VBoxManage is settled and how a file name is cut from a path, without
 * touching a real disk. Each table row loads a fresh fake system with the files that exist and the
 * recorded folder, then lets EnsureExePathWith work on a copy of the setting. The result, the
 * rewritten setting and the list of paths asked about are then compared with the row.
 */
#include "ExeLookup.h"

#include <gtest/gtest.h>

#include <set>

using namespace CorvelUtils;

namespace {

const std::wstring DEFAULT = L"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe";

class TFakeSystem final : public IExeLookupSystem {
public:
    std::set<std::wstring> Files;
    std::wstring Recorded; // VirtualBox's recorded folder
    // Each path asked about, found or not, so a test can prove where the lookup did not go.
    std::vector<std::wstring> Asked;

    bool FileExists(const std::wstring& Path) override
    {
        Asked.push_back(Path);
        return Files.count(Path) > 0;
    }
    std::wstring RecordedVirtualBoxFolder() override { return Recorded; }
};

} // namespace

// Only the user's own setting, the default place and the folder VirtualBox's installer recorded
// count: a copy on PATH, in the current folder or anywhere else on the drive is never looked at.
TEST(EnsureExePath, OnlyTheSettingTheDefaultAndTheRecordedFolder)
{
    const std::wstring Recorded = L"E:\\Apps\\VirtualBox";
    const std::wstring There = Recorded + L"\\VBoxManage.exe";
    const std::wstring Elsewhere = L"D:\\Tools\\VBoxManage.exe";
    struct TCase {
        const char* Name;
        std::wstring Target;
        std::wstring Recorded;
        std::set<std::wstring> Files;
        // Empty means that nothing is found: the call must return false and also clear the
        // setting, as with C:\gone.exe.
        std::wstring ExpectedPath;
    };
    // The rows take places away in order of preference: setting, default, recorded folder. The row
    // with the delimiter expects the same path as without it, so no doubled backslash.
    const TCase Cases[] = {
        {"the setting's program is kept", Elsewhere, Recorded, {Elsewhere, DEFAULT, There}, Elsewhere},
        {"empty setting, default present", L"", Recorded, {DEFAULT, There}, DEFAULT},
        {"stale setting, default present", L"C:\\old\\VBoxManage.exe", L"", {DEFAULT}, DEFAULT},
        {"then the recorded folder", L"C:\\old\\VBoxManage.exe", Recorded, {There}, There},
        {"the recorded folder with a delimiter", L"", Recorded + L"\\", {There}, There},
        {"a recorded folder without the program", L"", Recorded, {}, L""},
        {"nothing recorded, nothing at the default", L"C:\\gone.exe", L"", {}, L""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeSystem S;
        S.Files = C.Files;
        S.Recorded = C.Recorded;
        // The call rewrites its argument; C.Target keeps the original for the check of the asked
        // paths.
        std::wstring Target = C.Target;
        EXPECT_EQ(EnsureExePathWith(S, Target, DEFAULT), !C.ExpectedPath.empty());
        EXPECT_EQ(Target, C.ExpectedPath);
        for (const auto& Path : S.Asked)
            EXPECT_TRUE(Path == C.Target || Path == DEFAULT || Path == There) << "looked at " << Path.size();
    }
}

TEST(ExtractFileName, AfterLastSeparatorOrDriveColon)
{
    EXPECT_EQ(ExtractFileName(L"C:\\a\\b\\VBoxManage.exe"), L"VBoxManage.exe");
    EXPECT_EQ(ExtractFileName(L"C:tool.exe"), L"tool.exe");
    EXPECT_EQ(ExtractFileName(L"a/b.exe"), L"b.exe");
    EXPECT_EQ(ExtractFileName(L"plain.exe"), L"plain.exe");
    // A path that ends in a separator has no file name.
    EXPECT_EQ(ExtractFileName(L"C:\\dir\\"), L"");
}
