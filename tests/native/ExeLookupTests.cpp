#include "ExeLookup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <set>
#include <vector>

using namespace CorvelUtils;

namespace {

const std::wstring DEFAULT = L"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe";

class TFakeSystem final : public IExeLookupSystem {
public:
    std::set<std::wstring> Files;
    std::wstring Recorded;     // VirtualBox's recorded folder
    std::wstring ProgramFiles; // wherever Windows keeps it
    // Each path asked about, found or not, so a test can prove where the lookup did not go.
    std::vector<std::wstring> Asked;

    bool FileExists(const std::wstring& Path) override
    {
        Asked.push_back(Path);
        return Files.count(Path) > 0;
    }
    std::wstring RecordedVirtualBoxFolder() override { return Recorded; }
    std::wstring ProgramFilesFolder() override { return ProgramFiles; }
    bool SamePath(const std::wstring& A, const std::wstring& B) override
    {
        return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](wchar_t X, wchar_t Y) {
                   return std::towupper(X) == std::towupper(Y);
               });
    }
};

} // namespace

// Only the default place, VirtualBox's folder below Program Files and the folder VirtualBox's
// installer recorded count, and a setting is kept only when it names one of them: a copy on PATH,
// in the current folder or anywhere else on the drive (where an older starter's search may have
// found it, and stored it in the settings) is never taken.
TEST(EnsureExePath, OnlyTheTrustedPlacesAndASettingThatNamesOne)
{
    const std::wstring Recorded = L"E:\\Apps\\VirtualBox";
    const std::wstring There = Recorded + L"\\VBoxManage.exe";
    const std::wstring ProgramFiles = L"D:\\Program Files";
    const std::wstring Below = L"D:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe";
    const std::wstring Elsewhere = L"D:\\Tools\\VBoxManage.exe";
    const std::wstring OtherCase = L"e:\\apps\\virtualbox\\vboxmanage.exe";
    struct TCase {
        const char* Name;
        std::wstring Target;
        std::wstring Recorded;
        std::wstring ProgramFiles;
        std::set<std::wstring> Files;
        std::wstring ExpectedPath;
    };
    const TCase Cases[] = {
        {"a setting elsewhere gives way to the default",
         Elsewhere,
         Recorded,
         L"",
         {Elsewhere, DEFAULT, There},
         DEFAULT},
        {"a setting elsewhere with no program at the places", Elsewhere, Recorded, L"", {Elsewhere}, L""},
        {"a setting at the recorded folder is kept", There, Recorded, L"", {DEFAULT, There}, There},
        {"in other letters' case too", OtherCase, Recorded, L"", {DEFAULT, OtherCase}, OtherCase},
        {"a setting below Program Files is kept", Below, L"", ProgramFiles, {DEFAULT, Below}, Below},
        {"empty setting, default present", L"", Recorded, ProgramFiles, {DEFAULT, There, Below}, DEFAULT},
        {"stale setting, default present", L"C:\\old\\VBoxManage.exe", L"", L"", {DEFAULT}, DEFAULT},
        {"then Program Files, wherever Windows keeps it", L"", Recorded, ProgramFiles, {Below, There}, Below},
        {"then the recorded folder", L"C:\\old\\VBoxManage.exe", Recorded, ProgramFiles, {There}, There},
        {"the recorded folder with a delimiter", L"", Recorded + L"\\", L"", {There}, There},
        {"a recorded folder without the program", L"", Recorded, L"", {}, L""},
        {"nothing recorded, nothing at the default", L"C:\\gone.exe", L"", L"", {}, L""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TFakeSystem S;
        S.Files = C.Files;
        S.Recorded = C.Recorded;
        S.ProgramFiles = C.ProgramFiles;
        std::wstring Target = C.Target;
        EXPECT_EQ(EnsureExePathWith(S, Target, DEFAULT), !C.ExpectedPath.empty());
        EXPECT_EQ(Target, C.ExpectedPath);
        for (const auto& Path : S.Asked)
            EXPECT_TRUE(S.SamePath(Path, DEFAULT) || S.SamePath(Path, There) || S.SamePath(Path, Below))
                << "looked at " << Path.size();
    }
}

// The places for the manager are its own file's, and a Program Files that is the default's
// folder is one place, not two.
TEST(EnsureExePath, ThePlacesOfEachProgram)
{
    TFakeSystem S;
    S.Recorded = L"E:\\VB";
    S.ProgramFiles = L"c:\\program files";
    EXPECT_EQ(TrustedProgramPlaces(S, L"C:\\Program Files\\Oracle\\VirtualBox\\VirtualBox.exe"),
              (std::vector<std::wstring>{L"C:\\Program Files\\Oracle\\VirtualBox\\VirtualBox.exe",
                                         L"E:\\VB\\VirtualBox.exe"}));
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
