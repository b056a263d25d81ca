#pragma once
// Runs a copy of CorvelInstaller.exe under its own name (so each test has its own working
// folder) and drives it by window messages.
#include "InstallerLayout.h"
#include "WinTestSupport_win.h"
#include "WindowDriver_win.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace WinTest {

using namespace CorvelInstaller;

inline std::wstring LocalAppData()
{
    PWSTR Path = nullptr;
    SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &Path);
    std::wstring Result = Path ? Path : L"";
    CoTaskMemFree(Path);
    return Result;
}

inline bool FolderExists(const std::wstring& Path)
{
    const DWORD A = GetFileAttributesW(Path.c_str());
    return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY);
}

class TInstaller {
public:
    // Prepare, when given, sees the working folder's path before the program starts.
    TInstaller(const std::wstring& Name, const std::wstring& Arguments = L"",
               const std::function<void(const std::wstring&)>& Prepare = {},
               const std::wstring& SourceExe = L"")
        : Name(Name)
    {
        const std::wstring Folder = L"C:\\corvel-tests\\e2e\\";
        CreateDirectoryW(L"C:\\corvel-tests", nullptr);
        CreateDirectoryW(Folder.c_str(), nullptr);
        Exe = Folder + Name + L".exe";
        CopyFileOrFail(SourceExe.empty() ? OwnFolder() + L"CorvelInstaller.exe" : SourceExe, Exe);
        WorkingFolder = LocalAppData() + L"\\" + Name;
        if (Prepare)
            Prepare(WorkingFolder);
        Program = std::make_unique<TProgram>(Exe, Arguments, Folder);
        Form = Program->WaitForWindow(L"TInstallerForm");
    }

    HWND C(TControlId Id) const { return FindControl(Form, Id); }
    bool OnPage(TControlId Page) const { return Visible(C(Page)); }
    std::vector<std::wstring> Log() const { return SplitCrLf(TextOf(C(IdMemoOutput))); }
    void ClickAndWait(TControlId Id, const std::function<bool()>& Until)
    {
        Click(C(Id));
        ASSERT_TRUE(WaitUntil(Until)) << "after clicking control " << Id;
    }
    HWND WaitForQuestion(const std::wstring& Title) { return Program->WaitForWindow(L"", Title, 10000); }
    // Licence ticked, through to the Hyper-V page.
    void GoToHyperVPage()
    {
        ClickAndWait(IdCheckBoxLicense, [&] { return Enabled(C(IdButtonNext)); });
        ClickAndWait(IdButtonNext, [&] { return OnPage(IdTabSheetConfiguration) && Enabled(C(IdButtonNext)); });
        ClickAndWait(IdButtonNext, [&] { return OnPage(IdTabSheetHyperV) && Enabled(C(IdButtonNext)); });
    }
    bool Completed() const { return OnPage(IdTabSheetComplete) && TextOf(C(IdButtonCancel)) == L"Finish"; }
    void RunToCompletion()
    {
        ASSERT_EQ(TextOf(C(IdButtonNext)), L"Execute");
        Click(C(IdButtonNext));
        ASSERT_TRUE(WaitUntil([&] { return Completed(); }, 120000));
    }

    std::wstring Name, Exe, WorkingFolder;
    std::unique_ptr<TProgram> Program;
    HWND Form = nullptr;
};

} // namespace WinTest
