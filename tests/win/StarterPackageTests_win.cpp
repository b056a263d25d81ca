// CorvelStarter.msi installed, installed again and removed by Wine's own msiexec; the
// installed starter then starts and stops the stand-in machines.
#include "Processes_win.h"
#include "StarterLayout.h"
#include "WinTestSupport_win.h"
#include "WindowDriver_win.h"

#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

using namespace CorvelUtils;
using namespace WinTest;

namespace {

// Both tests rely on this path: the first checks that the file appears and goes, the second
// launches the starter from it. It must match the folder the package installs into.
const std::wstring INSTALLED = L"C:\\Program Files\\CorvelStarter\\CorvelStarter.exe";

// The shell allocates the path and the caller must free it, so the text is copied into Result
// before CoTaskMemFree. A folder that cannot be resolved gives an empty string.
std::wstring KnownFolder(REFKNOWNFOLDERID Id)
{
    PWSTR Path = nullptr;
    SHGetKnownFolderPath(Id, 0, nullptr, &Path);
    std::wstring Result = Path ? Path : L"";
    CoTaskMemFree(Path);
    return Result;
}

// Per-machine shortcuts land in the common folders on Windows and in the user's under Wine.
bool ShortcutExists(REFKNOWNFOLDERID User, REFKNOWNFOLDERID Common, const std::wstring& Relative)
{
    return FileExists(KnownFolder(User) + L"\\" + Relative) || FileExists(KnownFolder(Common) + L"\\" + Relative);
}

// A hit under either base is enough. The directory bit is tested too, so a plain file of the same
// name does not count.
bool FolderExists(REFKNOWNFOLDERID User, REFKNOWNFOLDERID Common, const std::wstring& Relative)
{
    for (const auto& Base : {KnownFolder(User), KnownFolder(Common)}) {
        const DWORD A = GetFileAttributesW((Base + L"\\" + Relative).c_str());
        // INVALID_FILE_ATTRIBUTES has every bit set and would pass the directory test by itself,
        // so it is ruled out first.
        if (A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY))
            return true;
    }
    return false;
}

// Opens the key for reading only and closes it at once. Any failure to open it counts as absent.
bool KeyExists()
{
    HKEY Key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Corvel\\CorvelStarter", 0, KEY_READ, &Key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(Key);
    return true;
}

// Arguments is the action switch: L"/i" runs msiexec /i on the package beside the test program.
// With /qn the installer shows no window, so nothing waits for an answer.
bool Msiexec(const std::wstring& Arguments)
{
    TStringList Out;
    return Execute(L"msiexec " + Arguments + L" \"" + OwnFolder() + L"CorvelStarter.msi\" /qn", Out);
}

} // namespace

TEST(StarterPackage, InstallsReinstallsAndRemovesCleanly)
{
    // The result goes unchecked because there may be nothing to remove.
    Msiexec(L"/x"); // whatever an earlier run left
    ASSERT_TRUE(Msiexec(L"/i"));
    EXPECT_TRUE(FileExists(INSTALLED));
    EXPECT_EQ(ReadBytes(INSTALLED), ReadBytes(OwnFolder() + L"CorvelStarter.exe")) << "the starter exactly as built";
    EXPECT_TRUE(ShortcutExists(FOLDERID_Programs, FOLDERID_CommonPrograms, L"CorvelStarter\\CorvelStarter.lnk"));
    EXPECT_TRUE(ShortcutExists(FOLDERID_Desktop, FOLDERID_PublicDesktop, L"CorvelStarter.lnk"));
    EXPECT_TRUE(KeyExists());

    EXPECT_TRUE(Msiexec(L"/i")) << "installing over itself";
    EXPECT_TRUE(FileExists(INSTALLED));

    ASSERT_TRUE(Msiexec(L"/x"));
    EXPECT_FALSE(FileExists(INSTALLED));
    EXPECT_FALSE(ShortcutExists(FOLDERID_Programs, FOLDERID_CommonPrograms, L"CorvelStarter\\CorvelStarter.lnk"));
    EXPECT_FALSE(ShortcutExists(FOLDERID_Desktop, FOLDERID_PublicDesktop, L"CorvelStarter.lnk"));
    // The menu folder is checked apart from its shortcut, since an empty folder left behind would
    // pass the checks above.
    EXPECT_FALSE(FolderExists(FOLDERID_Programs, FOLDERID_CommonPrograms, L"CorvelStarter"));
    EXPECT_FALSE(KeyExists());
}

TEST(StarterPackage, TheInstalledStarterStartsAndStopsTheMachines)
{
    ASSERT_TRUE(Msiexec(L"/i"));
    const std::wstring VBox = L"C:\\Program Files\\Oracle\\VirtualBox\\";
    // CreateDirectoryW makes one level at a time, so the parent comes first. The results are
    // ignored because the folders may already exist.
    CreateDirectoryW(L"C:\\Program Files\\Oracle", nullptr);
    CreateDirectoryW(VBox.c_str(), nullptr);
    CopyFileOrFail(OwnFolder() + L"corvel_vboxmanage_standin.exe", VBox + L"VBoxManage.exe");
    CopyFileOrFail(OwnFolder() + L"corvel_virtualbox_standin.exe", VBox + L"VirtualBox.exe");
    // Each line holds name, id and state. Running below looks for these same names and ids with
    // the state changed to running.
    WriteBytes(VBox + L"standin-machines.txt", "Corvel-Gateway-Xfce|1|poweroff\nCorvel-Workstation-Xfce|2|poweroff\n");
    {
        // Declared before the starter, so it is ready for the first command and is destroyed after
        // the starter. The inner scope ends both before the files are deleted.
        TJournal Journal(L"C:\\corvel-tests\\package-journal.txt");
        TProgram Starter(INSTALLED, L"");
        const HWND Form = Starter.WaitForWindow(L"TCorvelStarterForm", L"Corvel Starter");
        ASSERT_NE(Form, nullptr);
        const HWND Button = FindControl(Form, CorvelStarter::IdButtonStartStop);
        ASSERT_TRUE(WaitUntilEnabled(Button)) << "the button waits for VirtualBox's first answers";
        Click(Button);
        ASSERT_TRUE(WaitUntil([&] { return TextOf(Button) == L"Stop Corvel"; }));
        // The starter does not wait for its commands: a Stop pressed while a start is still on
        // its way can reach VirtualBox first. Stop once both machines run, as a user would.
        auto Running = [&] {
            const std::string Registry = ReadBytes(VBox + L"standin-machines.txt");
            return Registry.find("Corvel-Gateway-Xfce|1|running") != std::string::npos &&
                   Registry.find("Corvel-Workstation-Xfce|2|running") != std::string::npos;
        };
        ASSERT_TRUE(WaitUntil(Running));
        Click(Button);
        ASSERT_TRUE(WaitUntil([&] { return TextOf(Button) == L"Start Corvel"; }));
        // Counts the journal's VBoxManage calls except the three queries, whose number depends on
        // how often the starter polls. The 4 expected below fits two machines, each started once
        // and stopped once.
        auto Count = [&] {
            int N = 0;
            for (const auto& L : Journal.Lines())
                N += L.rfind("VBoxManage: args", 0) == 0 && L.find("args list runningvms") == std::string::npos &&
                     L.find("args list vms") == std::string::npos && L.find("args showvminfo ") == std::string::npos;
            return N;
        };
        EXPECT_TRUE(WaitUntil([&] { return Count() == 4; }));
        // The button's caption can change before the machines are down, so the starter is closed
        // only when no line says running.
        ASSERT_TRUE(
            WaitUntil([&] { return ReadBytes(VBox + L"standin-machines.txt").find("running") == std::string::npos; }));
        RequestClose(Form);
        EXPECT_EQ(Starter.WaitForExit(), 0);
    }
    // A VBoxManage process can outlive the starter, and Windows does not delete a program file
    // that is still running.
    EXPECT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));
    DeleteFileW((VBox + L"VBoxManage.exe").c_str());
    DeleteFileW((VBox + L"VirtualBox.exe").c_str());
    DeleteFileW((VBox + L"standin-machines.txt").c_str());
    EXPECT_TRUE(Msiexec(L"/x"));
}
