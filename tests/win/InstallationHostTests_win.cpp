// The installation run's Windows host on its own: payloads written from this program's own
// resources, a missing one, a file that cannot be written, and the program's own file.
#include "InstallationHost_win.h"

#include "CorvelUtils.h"
#include "TextConv.h"
#include "WinTestSupport_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace WinTest;
using CorvelInstaller::TInstallationHostWin;
using CorvelUtils::TStringList;

namespace {

struct THostFixture {
    TStringList Log;
    std::vector<std::pair<int, std::wstring>> Statuses;
    bool CancelEnabled = false;
    TInstallationHostWin Host{Log, [this](int Step, const std::wstring& S) { Statuses.emplace_back(Step, S); },
                              [this] { CancelEnabled = true; }};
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
    F.Host.UnpackPayload(L"TESTPAYLOAD", Folder + L"payload.bin");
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
    EXPECT_NO_THROW(F.Host.UnpackPayload(L"TESTPAYLOAD", Path));
    EXPECT_EQ(F.Log.All(), (std::vector<std::wstring>{L"Error: could not save stream to " + Path}));
}

TEST(InstallationHostWin, TheInstallerFileIsTheRunningProgram)
{
    THostFixture F;
    const auto File = F.Host.OpenInstallerFile();
    EXPECT_EQ(File->Size(), static_cast<std::int64_t>(ReadBytes(CorvelUtils::OwnExecutablePath()).size()));
    F.Host.SetNextStatus(7, L"x");
    F.Host.EnableCancel();
    EXPECT_EQ(F.Statuses, (std::vector<std::pair<int, std::wstring>>{{7, L"x"}}));
    EXPECT_TRUE(F.CancelEnabled);
}
