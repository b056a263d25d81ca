// The installer's free-space question, with its working folder's parent on a 16 MiB drive Q:.
#include "Files_win.h"
#include "FolderPrompt_win.h"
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

} // namespace

// Yes to the question opens a plain field in the installer's own window class, never a shell
// dialog (whose menus would act with the elevated installer's rights): an empty answer is no
// answer, Cancel brings the question back, and a typed folder is checked as the first one was:
// one on the same small drive is refused again, one with room is taken.
TEST(InstallerFreeSpace, QuestionTypedFolderCancelledAndClose)
{
    ULARGE_INTEGER Free{}, Total{}, TotalFree{};
    if (!GetDiskFreeSpaceExW(L"Q:\\", &Free, &Total, &TotalFree))
        GTEST_SKIP() << "no small drive Q: in this prefix (mounting a tmpfs needs root)";
    ASSERT_LT(TotalFree.QuadPart, 4294967296ULL);

    CreateDirectoryW(L"C:\\corvel-tests", nullptr);
    const std::wstring Exe = L"C:\\corvel-tests\\CorvelE2E-Space.exe";
    CopyFileOrFail(OwnFolder() + L"CorvelInstaller.exe", Exe);
    const std::wstring Log = L"C:\\corvel-tests\\CorvelE2E-Space.log";
    DeleteFileW(Log.c_str());
    TProgram P(Exe, L"/folder=Q:\\ /log=" + Log);

    HWND Question = P.WaitForWindow(L"#32770", QUESTION_TITLE);
    ASSERT_NE(Question, nullptr);
    EXPECT_EQ(P.FindTopWindow(L"TInstallerForm"), nullptr) << "the wizard is not shown before start-up ends";
    EXPECT_NE(FindControl(Question, IDYES), nullptr);
    EXPECT_NE(FindControl(Question, IDCLOSE), nullptr);
    EXPECT_EQ(FindControl(Question, IDNO), nullptr);
    EXPECT_EQ(TextOf(FindControl(Question, 1000)), L"do you wish to select directory?");
    EXPECT_EQ(CaptionOf(FindControl(Question, IDCLOSE)), L"&Close");

    const auto AskAgain = [&] {
        Click(FindControl(Question, IDYES));
        EXPECT_TRUE(WaitUntil([&] { return !IsWindow(Question); }));
        const HWND Prompt = P.WaitForWindow(L"TFolderPromptForm");
        EXPECT_EQ(P.FindTopWindow(L"#32770"), nullptr) << "no shell dialog in the elevated installer";
        return Prompt;
    };
    HWND Prompt = AskAgain();
    ASSERT_NE(Prompt, nullptr);
    Click(FindControl(Prompt, CorvelInstaller::IdButtonFolderOK));
    EXPECT_TRUE(IsWindowVisible(Prompt)) << "an empty field is no answer";
    PressKey(Prompt, VK_ESCAPE);
    Question = P.WaitForWindow(L"#32770", QUESTION_TITLE);
    ASSERT_NE(Question, nullptr) << "Esc in the field brings the question back";

    // A folder on the same small drive: the same question again.
    Prompt = AskAgain();
    ASSERT_NE(Prompt, nullptr);
    SetWindowTextW(FindControl(Prompt, CorvelInstaller::IdEditFolder), L"Q:\\elsewhere");
    PressKeyOn(FindControl(Prompt, CorvelInstaller::IdEditFolder), VK_RETURN);
    Question = P.WaitForWindow(L"#32770", QUESTION_TITLE);
    ASSERT_NE(Question, nullptr);

    // A folder with room is taken: the wizard opens with its working folder there.
    Prompt = AskAgain();
    ASSERT_NE(Prompt, nullptr);
    CreateDirectoryW(L"C:\\corvel-tests\\typed", nullptr);
    SetWindowTextW(FindControl(Prompt, CorvelInstaller::IdEditFolder), L"C:\\corvel-tests\\typed");
    Click(FindControl(Prompt, CorvelInstaller::IdButtonFolderOK));
    const HWND Wizard = P.WaitForWindow(L"TInstallerForm");
    ASSERT_NE(Wizard, nullptr);
    // Each folder tried has its line; the last is the one taken.
    const std::string Text = ReadBytes(Log);
    const auto Last = Text.rfind("\r\nWorking folder: ");
    ASSERT_NE(Last, std::string::npos);
    const std::string Taken = "Working folder: C:\\corvel-tests\\typed\\CorvelInstaller-";
    EXPECT_EQ(Text.compare(Last + 2, Taken.size(), Taken), 0) << Text;
    RequestClose(Wizard);
    if (const HWND Exit = P.WaitForWindow(L"#32770", L"Exit Installer"))
        Click(FindControl(Exit, IDYES));
    EXPECT_EQ(P.WaitForExit(), 1602) << "cancelled before anything was done";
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
