#pragma once
// Runs a copy of CorvelInstaller.exe under its own name (so each test has its own working
// folder) and drives it by window messages.
#include "FolderPrompt_win.h"
#include "InstallerLayout.h"
#include "RemovalLayout.h"
#include "TextConv.h"
#include "WinTestSupport_win.h"
#include "WindowDriver_win.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace WinTest {

using namespace CorvelInstaller;

// When a check fails, the installer's log that the test last read is printed beneath the
// failure, once per log: a whole run that ends otherwise than expected then shows what the
// installer did (its commands, their output, its status lines) and not only which check failed.
class TInstallerLogOnFailure final : public ::testing::EmptyTestEventListener {
public:
    static void Remember(std::vector<std::string> Lines)
    {
        Last() = std::move(Lines);
        Printed() = false;
    }

private:
    static std::vector<std::string>& Last()
    {
        static std::vector<std::string> Lines;
        return Lines;
    }
    static bool& Printed()
    {
        static bool Done = false;
        return Done;
    }
    static void PrintOnce()
    {
        if (Printed() || Last().empty())
            return;
        Printed() = true;
        std::printf("The installer's log, as the test last read it:\n");
        for (const auto& Line : Last())
            std::printf("  | %s\n", Line.c_str());
        std::fflush(stdout);
    }
    void OnTestStart(const ::testing::TestInfo&) override { Remember({}); }
    void OnTestPartResult(const ::testing::TestPartResult& Result) override
    {
        if (Result.failed())
            PrintOnce();
    }
    // A check that failed before the log was read (a wait that ran out) shows the log read after it.
    void OnTestEnd(const ::testing::TestInfo& Info) override
    {
        if (Info.result()->Failed())
            PrintOnce();
    }
};

inline const bool INSTALLER_LOG_ON_FAILURE = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TInstallerLogOnFailure);
    return true;
}();

// An interactive session always has the desktop's shell, whose user the machines are imported
// for: the installer's tests run with the shell stand-in, except where a test takes it away.
class TShellForAllTests final : public ::testing::Environment {
public:
    static std::optional<TDesktopShell>& Shell()
    {
        static std::optional<TDesktopShell> Running;
        return Running;
    }
    void SetUp() override
    {
        Shell().emplace(OwnFolder());
        ASSERT_TRUE(Shell()->Ready()) << "the shell stand-in did not become the desktop's shell";
    }
    void TearDown() override { Shell().reset(); }
};

inline const bool SHELL_FOR_ALL_TESTS = [] {
    ::testing::AddGlobalTestEnvironment(new TShellForAllTests);
    return true;
}();

// The deployment tool's case: no desktop shell, as in session 0, while this object lives.
class TNoDesktopShell {
public:
    TNoDesktopShell() { TShellForAllTests::Shell().reset(); }
    ~TNoDesktopShell() { TShellForAllTests::Shell().emplace(OwnFolder()); }
    TNoDesktopShell(const TNoDesktopShell&) = delete;
    TNoDesktopShell& operator=(const TNoDesktopShell&) = delete;
};

inline std::vector<std::string> Narrow(const std::vector<std::wstring>& Lines)
{
    std::vector<std::string> Out;
    for (const auto& L : Lines)
        Out.push_back(CorvelUtils::WideToUtf8(L));
    return Out;
}

inline std::wstring KnownFolder(REFKNOWNFOLDERID Id)
{
    PWSTR Path = nullptr;
    SHGetKnownFolderPath(Id, KF_FLAG_CREATE, nullptr, &Path);
    std::wstring Result = Path ? Path : L"";
    CoTaskMemFree(Path);
    return Result;
}

inline std::wstring LocalAppData() { return KnownFolder(FOLDERID_LocalAppData); }

inline bool FolderExists(const std::wstring& Path)
{
    const DWORD A = GetFileAttributesW(Path.c_str());
    return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY);
}

// The installer's working folder for this run, as its log file names it, without the delimiter.
inline std::wstring WorkingFolderOfLog(const std::wstring& LogPath)
{
    const std::string Text = FileExists(LogPath) ? ReadBytes(LogPath) : "";
    const std::string Mark = "\r\nWorking folder: ";
    const auto At = Text.find(Mark);
    if (At == std::string::npos)
        return L"";
    const auto End = Text.find("\r\n", At + Mark.size());
    std::wstring Folder = CorvelUtils::Utf8ToWide(Text.substr(At + Mark.size(), End - At - Mark.size()));
    if (!Folder.empty() && Folder.back() == L'\\')
        Folder.pop_back();
    return Folder;
}

// The working folders of runs that exist now: every run makes one in the Windows folder's Temp.
inline std::vector<std::wstring> WorkingFoldersNow()
{
    wchar_t Windows[MAX_PATH] = {};
    GetSystemWindowsDirectoryW(Windows, MAX_PATH);
    const std::wstring Temp = std::wstring(Windows) + L"\\Temp\\";
    std::vector<std::wstring> Folders;
    WIN32_FIND_DATAW Found;
    const HANDLE Find = FindFirstFileW((Temp + L"CorvelInstaller-*").c_str(), &Found);
    if (Find == INVALID_HANDLE_VALUE)
        return Folders;
    do
        Folders.push_back(Temp + Found.cFileName);
    while (FindNextFileW(Find, &Found));
    FindClose(Find);
    return Folders;
}

// The working folders that exist now and did not before: what a run left behind. (A run may
// remove what earlier runs that were killed left, so the folders of before may be fewer now.)
inline std::vector<std::wstring> NewWorkingFolders(const std::vector<std::wstring>& Before)
{
    std::vector<std::wstring> New;
    for (const auto& Folder : WorkingFoldersNow())
        if (std::find(Before.begin(), Before.end(), Folder) == Before.end())
            New.push_back(Folder);
    return New;
}

class TInstaller {
public:
    TInstaller(const std::wstring& Name, const std::wstring& Arguments = L"", const std::wstring& SourceExe = L"")
        : Name(Name)
    {
        const std::wstring Folder = L"C:\\corvel-tests\\e2e\\";
        CreateDirectoryW(L"C:\\corvel-tests", nullptr);
        CreateDirectoryW(Folder.c_str(), nullptr);
        Exe = Folder + Name + L".exe";
        CopyFileOrFail(SourceExe.empty() ? OwnFolder() + L"CorvelInstaller.exe" : SourceExe, Exe);
        Program = std::make_unique<TProgram>(Exe, Arguments, Folder);
        Form = Program->WaitForWindow(L"TInstallerForm");
        if (Form) {
            const std::wstring Shown = TextOf(C(IdLabelCompleteLogFile));
            LogPath = Shown.rfind(L"Log file: ", 0) == 0 ? Shown.substr(10) : L"";
            WorkingFolder = WorkingFolderOfLog(LogPath);
        }
    }

    HWND C(TControlId Id) const { return FindControl(Form, Id); }
    bool OnPage(TControlId Page) const { return Visible(C(Page)); }
    std::vector<std::wstring> Log() const
    {
        auto Lines = SplitCrLf(TextOf(C(IdMemoOutput)));
        TInstallerLogOnFailure::Remember(Narrow(Lines));
        return Lines;
    }
    // The log without what the readiness check said of the PC the tests run on, which differs from
    // one machine to the next.
    std::vector<std::wstring> LogWithoutThePC() const
    {
        std::vector<std::wstring> Lines;
        for (const auto& Line : Log())
            if (Line.rfind(L"Info: this PC: ", 0) != 0 && Line.rfind(L"Info: installed anyway, as asked: ", 0) != 0)
                Lines.push_back(Line);
        return Lines;
    }
    void ClickAndWait(TControlId Id, const std::function<bool()>& Until)
    {
        Click(C(Id));
        ASSERT_TRUE(WaitUntil(Until)) << "after clicking control " << Id;
    }
    HWND WaitForQuestion(const std::wstring& Title) { return Program->WaitForWindow(L"", Title, 10000); }
    // Licence ticked, through to the Hyper-V page, choosing the installation type and the Hyper-V
    // choice on the way when given.
    void GoToHyperVPage(TControlId Type = IdNone, TControlId HyperV = IdNone)
    {
        auto Choose = [&](TControlId Radio) {
            if (Radio != IdNone)
                ClickAndWait(Radio, [&] { return Checked(C(Radio)); });
        };
        ClickAndWait(IdCheckBoxLicense, [&] { return Enabled(C(IdButtonNext)); });
        ClickAndWait(IdButtonNext, [&] { return OnPage(IdTabSheetConfiguration) && Enabled(C(IdButtonNext)); });
        Choose(Type);
        ClickAndWait(IdButtonNext, [&] { return OnPage(IdTabSheetHyperV) && Enabled(C(IdButtonNext)); });
        Choose(HyperV);
    }
    bool Completed() const { return OnPage(IdTabSheetComplete) && TextOf(C(IdButtonCancel)) == L"Finish"; }
    void RunToCompletion()
    {
        ASSERT_EQ(TextOf(C(IdButtonNext)), L"Execute");
        Click(C(IdButtonNext));
        ASSERT_TRUE(WaitUntil([&] { return Completed(); }, 120000));
    }

    std::wstring Name, Exe, LogPath, WorkingFolder;
    std::unique_ptr<TProgram> Program;
    HWND Form = nullptr;
};

} // namespace WinTest
