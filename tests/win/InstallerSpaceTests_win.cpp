// The installer's free-space question, with its working folder's parent on a 16 MiB drive Q:.
#include "CorvelUtils.h"
#include "InstallerLayout.h"
#include "TextConv.h"
#include "WinTestSupport_win.h"
#include "WindowDriver_win.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace WinTest;

namespace {

const std::wstring QUESTION_TITLE = L"no free disk space for temp data! ( 4GB needed )";

HWND FindOtherDialog(const TProgram& P, HWND Except)
{
    HWND Found = nullptr;
    WaitUntil(
        [&] {
            HWND H = P.FindTopWindow(L"#32770");
            Found = (H && H != Except) ? H : nullptr;
            return Found != nullptr;
        },
        10000);
    return Found;
}

} // namespace

TEST(InstallerFreeSpace, QuestionPickerCancelledAndClose)
{
    ULARGE_INTEGER Free{}, Total{}, TotalFree{};
    if (!GetDiskFreeSpaceExW(L"Q:\\", &Free, &Total, &TotalFree))
        GTEST_SKIP() << "no small drive Q: in this prefix (mounting a tmpfs needs root)";
    ASSERT_LT(TotalFree.QuadPart, 4294967296ULL);

    CreateDirectoryW(L"C:\\corvel-tests", nullptr);
    const std::wstring Exe = L"C:\\corvel-tests\\CorvelE2E-Space.exe";
    CopyFileOrFail(OwnFolder() + L"CorvelInstaller.exe", Exe);
    TProgram P(Exe, L"/folder=Q:\\");

    HWND Question = P.WaitForWindow(L"#32770", QUESTION_TITLE);
    ASSERT_NE(Question, nullptr);
    EXPECT_EQ(P.FindTopWindow(L"TInstallerForm"), nullptr) << "the wizard is not shown before start-up ends";
    EXPECT_NE(FindControl(Question, IDYES), nullptr);
    EXPECT_NE(FindControl(Question, IDCLOSE), nullptr);
    EXPECT_EQ(FindControl(Question, IDNO), nullptr);
    EXPECT_EQ(TextOf(FindControl(Question, 1000)), L"do you wish to select directory?");
    EXPECT_EQ(TextOf(FindControl(Question, IDCLOSE)), L"&Close");

    // Yes opens the folder picker; cancelling it brings the same question back.
    Click(FindControl(Question, IDYES));
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(Question); }));
    HWND Picker = FindOtherDialog(P, nullptr);
    ASSERT_NE(Picker, nullptr);
    EXPECT_NE(TextOf(Picker), QUESTION_TITLE);
    PostMessageW(Picker, WM_COMMAND, IDCANCEL, 0);
    Question = P.WaitForWindow(L"#32770", QUESTION_TITLE);
    ASSERT_NE(Question, nullptr);

    Click(FindControl(Question, IDCLOSE));
    EXPECT_EQ(P.WaitForExit(), 0);
}

TEST(InstallerFreeSpace, AFolderIsMeasuredOnTheVolumeThatHoldsIt)
{
    ULARGE_INTEGER Free{}, Total{}, TotalFree{};
    if (!GetDiskFreeSpaceExW(L"Q:\\", &Free, &Total, &TotalFree))
        GTEST_SKIP() << "no small drive Q: in this prefix (mounting a tmpfs needs root)";
    const std::int64_t Small = static_cast<std::int64_t>(TotalFree.QuadPart);
    // A folder below the drive's root, existing or not yet made, is measured on Q:.
    for (const wchar_t* Folder : {L"Q:\\AppData\\", L"Q:\\AppData\\CorvelInstaller\\not-made-yet\\"}) {
        const std::int64_t Measured = CorvelUtils::AppDiskGetFreeSpace(Folder);
        EXPECT_LT(std::llabs(Measured - Small), 1LL << 20) << CorvelUtils::WideToUtf8(Folder);
    }
    EXPECT_GT(CorvelUtils::AppDiskGetFreeSpace(L"C:\\windows\\"), 4294967296LL);
}

TEST(InstallerFreeSpace, AnUnattendedRunOnASmallDriveEndsWithItsOwnExitCode)
{
    ULARGE_INTEGER Free{}, Total{}, TotalFree{};
    if (!GetDiskFreeSpaceExW(L"Q:\\", &Free, &Total, &TotalFree))
        GTEST_SKIP() << "no small drive Q: in this prefix (mounting a tmpfs needs root)";
    CreateDirectoryW(L"C:\\corvel-tests", nullptr);
    const std::wstring Exe = L"C:\\corvel-tests\\CorvelE2E-QuietSpace.exe";
    CopyFileOrFail(OwnFolder() + L"CorvelInstaller.exe", Exe);
    const std::wstring Log = L"C:\\corvel-tests\\CorvelE2E-QuietSpace.log";
    DeleteFileW(Log.c_str());
    TProgram P(Exe, L"/quiet /acceptlicense /folder=Q:\\ /log=" + Log);
    EXPECT_EQ(P.WaitForExit(), 112) << "not enough disk space, and nobody to ask";
    EXPECT_EQ(P.FindTopWindow(L"#32770"), nullptr);
    const std::string Text = ReadBytes(Log);
    EXPECT_NE(Text.find("Error : no free disk space for temp data! ( 4GB needed )"), std::string::npos) << Text;
    EXPECT_EQ(Text.find("Step "), std::string::npos) << "no step ran";
}
