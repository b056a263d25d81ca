// The installation run's Windows host on its own: payloads written from this program's own
// resources, a missing one, a file that cannot be written, and the program's own file.
#include "InstallationHost_win.h"
#include "LogFile_win.h"
#include "SafePaths_win.h"

#include "Files_win.h"
#include "Processes_win.h"
#include "TextConv.h"
#include "WinTestSupport_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace WinTest;
using CorvelInstaller::TInstallationHostWin;
using CorvelInstaller::TMachineHostWin;
using CorvelUtils::TStringList;

namespace {

struct THostFixture {
    TStringList Log;
    std::vector<std::pair<int, std::wstring>> Statuses;
    bool CancelEnabled = false;
    TMachineHostWin Machine{Log, [this](int Step, const std::wstring& S) { Statuses.emplace_back(Step, S); },
                            [this] { CancelEnabled = true; }};
    TInstallationHostWin Host{Machine};
};

// The file the test's resource script carries as TESTPAYLOAD, read through Wine's Z: drive.
std::string TestPayload()
{
    std::wstring Path = L"Z:" + CorvelUtils::Utf8ToWide(CORVEL_TEST_PAYLOAD);
    for (auto& C : Path)
        if (C == L'/')
            C = L'\\';
    return ReadBytes(Path);
}
const std::string TEST_PAYLOAD = TestPayload();

} // namespace

TEST(InstallationHostWin, WritesACarriedPayloadWholeOverAnOlderFile)
{
    THostFixture F;
    const std::wstring Folder = FreshFolder(L"host");
    WriteBytes(Folder + L"payload.bin", std::string(3 * TEST_PAYLOAD.size() + 7, 'x'));
    EXPECT_TRUE(F.Host.UnpackPayload(L"TESTPAYLOAD", Folder + L"payload.bin"));
    EXPECT_EQ(ReadBytes(Folder + L"payload.bin"), TEST_PAYLOAD);
    EXPECT_EQ(F.Log.All(), (std::vector<std::wstring>{L"Info: stream saved to " + Folder + L"payload.bin"}));
    EXPECT_EQ(F.Host.PayloadText(L"TESTPAYLOAD"), TEST_PAYLOAD);
}

TEST(InstallationHostWin, AMissingPayloadIsLoggedAndRaisedAndWritesNothing)
{
    THostFixture F;
    const std::wstring Folder = FreshFolder(L"host");
    EXPECT_THROW(F.Host.UnpackPayload(L"NOSUCHPAYLOAD", Folder + L"none.bin"), std::exception);
    EXPECT_EQ(F.Log.All(), (std::vector<std::wstring>{L"Error: could not find resource NOSUCHPAYLOAD"}));
    EXPECT_FALSE(FileExists(Folder + L"none.bin"));
    EXPECT_THROW(F.Host.PayloadText(L"NOSUCHPAYLOAD"), std::exception);
}

TEST(InstallationHostWin, AFileThatCannotBeWrittenIsOnlyLogged)
{
    THostFixture F;
    const std::wstring Path = FreshFolder(L"host") + L"missing-folder\\payload.bin";
    bool Written = true;
    EXPECT_NO_THROW(Written = F.Host.UnpackPayload(L"TESTPAYLOAD", Path));
    EXPECT_FALSE(Written) << "a payload not written whole fails its step";
    EXPECT_EQ(F.Log.All(), (std::vector<std::wstring>{L"Error: could not save stream to " + Path}));
}

TEST(InstallationHostWin, TheInstallerFileIsTheRunningProgram)
{
    THostFixture F;
    const auto File = F.Host.OpenInstallerFile();
    EXPECT_EQ(File->Size(), static_cast<std::int64_t>(ReadBytes(CorvelUtils::OwnExecutablePath()).size()));
    F.Machine.SetNextStatus(7, L"x");
    F.Machine.EnableCancel();
    EXPECT_EQ(F.Statuses, (std::vector<std::pair<int, std::wstring>>{{7, L"x"}}));
    EXPECT_TRUE(F.CancelEnabled);
}

TEST(InstallationHostWin, WhatTheMachineRecords)
{
    THostFixture F;
    EXPECT_EQ(F.Machine.ProgramFilesFolder(), L"C:\\Program Files");
    EXPECT_TRUE(F.Machine.FileExists(CorvelUtils::OwnExecutablePath()));
    EXPECT_FALSE(F.Machine.FileExists(L"C:\\windows")) << "a folder is no program";

    // VirtualBox's folder as its installer records it, in the 64-bit view.
    HKEY Key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Oracle\\VirtualBox", 0, nullptr, 0,
                              KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &Key, nullptr),
              ERROR_SUCCESS);
    const std::wstring Folder = L"E:\\Apps\\VirtualBox\\";
    RegSetValueExW(Key, L"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(Folder.c_str()),
                   static_cast<DWORD>((Folder.size() + 1) * sizeof(wchar_t)));
    EXPECT_EQ(F.Machine.VirtualBoxInstallDir(), Folder);
    RegDeleteValueW(Key, L"InstallDir");
    RegCloseKey(Key);
    EXPECT_FALSE(F.Machine.VirtualBoxInstallDir());

    // The starter where Windows Installer put it, found through the package's upgrade code.
    CorvelUtils::TStringList Out;
    const std::wstring Package = Quote(OwnFolder() + L"CorvelStarter.msi");
    ASSERT_TRUE(CorvelUtils::Execute(L"msiexec /i " + Package + L" /qn", Out));
    EXPECT_EQ(F.Host.RegisteredStarterPath(), L"C:\\Program Files\\CorvelStarter\\CorvelStarter.exe");
    EXPECT_TRUE(CorvelUtils::Execute(L"msiexec /x " + Package + L" /qn", Out));
    EXPECT_FALSE(F.Host.RegisteredStarterPath());
}

// The other half of the installer's token, read as it is: one filtered as Windows filters an
// elevated administrator's unelevated side (Administrators for deny only) is an unelevated twin.
// Wine's own other half holds Administrators at high integrity, so there the account stays
// trusted, and whether Windows' own split is seen so is shown only by the rule's native table.
TEST(SafePaths, TheOtherHalfOfTheTokenIsReadAsItIs)
{
    CorvelUtils::THandle Own;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY, Own.Put()));
    CorvelInstaller::TTokenFacts Facts;
    CorvelInstaller::ReadTwin(Own.Get(), Facts);
    EXPECT_TRUE(Facts.TwinRead);
    EXPECT_TRUE(Facts.TwinHasAdministrators);
    EXPECT_GE(Facts.TwinIntegrity, CorvelInstaller::HIGH_INTEGRITY);

    BYTE Administrators[SECURITY_MAX_SID_SIZE];
    DWORD Size = sizeof Administrators;
    ASSERT_TRUE(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, Administrators, &Size));
    SID_AND_ATTRIBUTES ForDenyOnly{Administrators, 0};
    CorvelUtils::THandle Filtered;
    ASSERT_TRUE(CreateRestrictedToken(Own.Get(), 0, 1, &ForDenyOnly, 0, nullptr, 0, nullptr, Filtered.Put()));
    CorvelInstaller::ReadTwin(Filtered.Get(), Facts);
    EXPECT_TRUE(Facts.TwinRead);
    EXPECT_FALSE(Facts.TwinHasAdministrators);
    Facts.FullHalfOfSplit = true;
    EXPECT_TRUE(CorvelInstaller::HasUnelevatedTwin(Facts));

    const CorvelInstaller::TTokenFacts Wine = CorvelInstaller::TokenFactsOf(Own.Get());
    EXPECT_FALSE(Wine.IsSystem);
    EXPECT_TRUE(Wine.FullHalfOfSplit) << "Wine gives every process the elevated half of a split token";
    EXPECT_TRUE(Wine.TwinRead) << "its other half was read";
    const CorvelInstaller::TOwnAccount Account = CorvelInstaller::OwnAccount();
    EXPECT_EQ(Account.Sid, CorvelInstaller::CurrentUserSid());
    EXPECT_FALSE(Account.Sid.empty());
    EXPECT_FALSE(Account.HasUnelevatedTwin) << "Wine's other half is no less than this one";
}

// A log made new in a folder that turns out to be elsewhere (a link put on the way) is refused,
// and the empty file it made there goes again: the fallback leaves nothing behind.
TEST(LogFile, ANewLogThatTurnsOutElsewhereLeavesNothingThere)
{
    const std::wstring Target = FreshFolder(L"log-target");
    const std::wstring Link = L"C:\\corvel-tests\\log-link-" + std::to_wstring(GetTickCount64());
    MakeHostLink(Target.substr(0, Target.size() - 1), Link);
    CorvelInstaller::TLogFile Log;
    const std::wstring Problem = Log.OpenNew(Link);
    EXPECT_NE(Problem.find(L"turned out to be at"), std::wstring::npos) << CorvelUtils::WideToUtf8(Problem);
    WIN32_FIND_DATAW Found;
    const HANDLE Find = FindFirstFileW((Target + L"CorvelInstaller_*.log").c_str(), &Found);
    EXPECT_EQ(Find, INVALID_HANDLE_VALUE) << "left behind: " << CorvelUtils::WideToUtf8(Found.cFileName);
    if (Find != INVALID_HANDLE_VALUE)
        FindClose(Find);
    RemoveDirectoryW(Link.c_str());
    DeleteFileW(Link.c_str());
    DeleteTree(Target);
}

// Without /log the log goes to Corvel's logs below ProgramData, which the system names and the
// installer makes protected: a TEMP pointed elsewhere (as the same user may set it) is not
// followed, and nothing is made there.
TEST(LogFile, TheDefaultFolderIsCorvelsBelowProgramDataNotTemp)
{
    const std::wstring Elsewhere = FreshFolder(L"temp-elsewhere");
    TEnvironment Temp(L"TEMP", Elsewhere.c_str());
    TEnvironment Tmp(L"TMP", Elsewhere.c_str());
    const std::wstring Folder = CorvelInstaller::DefaultLogFolder();
    EXPECT_EQ(Folder, L"C:\\ProgramData\\Corvel\\Logs");
    std::wstring Made;
    {
        CorvelInstaller::TLogFile Log;
        ASSERT_EQ(Log.OpenNew(Folder), L"");
        Made = Log.Path();
    }
    EXPECT_EQ(Made.rfind(Folder + L"\\CorvelInstaller_", 0), 0u) << CorvelUtils::WideToUtf8(Made);
    DeleteFileW(Made.c_str());
    WIN32_FIND_DATAW Found;
    const HANDLE Find = FindFirstFileW((Elsewhere + L"*.log").c_str(), &Found);
    EXPECT_EQ(Find, INVALID_HANDLE_VALUE);
    if (Find != INVALID_HANDLE_VALUE)
        FindClose(Find);
    DeleteTree(Elsewhere);
}
