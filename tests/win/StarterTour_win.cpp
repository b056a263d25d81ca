// Shows CorvelStarter.exe's windows and saves a picture of each: the main window, the error
// window it shows when VBoxManage cannot be found (none is installed at first), and then, with
// the VBoxManage stand-in in place and told to fail for want of VT-x, the message for a start
// that failed, the question Stop asks about a guest that does not shut down, and the window that
// sets Corvel up from the installer's stored appliance.
//   starter_tour.exe OUTPUT_FOLDER [--suffix TEXT]
#include "Sha256_win.h"
#include "StarterLayout.h"
#include "WinTestSupport_win.h"
#include "WindowDriver_win.h"

#include <windows.h>
#include <commctrl.h>

#include <fstream>
#include <sstream>

#include <cstdio>
#include <string>

using namespace CorvelStarter;
using namespace WinTest;

void WriteFileText(const std::wstring& Path, const std::string& Text)
{
    const HANDLE File =
        CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD Written = 0;
    WriteFile(File, Text.data(), static_cast<DWORD>(Text.size()), &Written, nullptr);
    CloseHandle(File);
}

int ShowFailedStart(const std::wstring& Exe, const std::wstring& Folder, const std::wstring& Suffix)
{
    // Keeps the folder with its trailing backslash. For C:\out\CorvelStarter.exe the last
    // backslash is at index 6, so the first 7 characters, C:\out\, remain.
    const std::wstring Bin = Exe.substr(0, Exe.find_last_of(L'\\') + 1);
    const std::wstring VBox = L"C:\\Program Files\\Oracle\\VirtualBox\\";
    CreateDirectoryW(L"C:\\Program Files\\Oracle", nullptr);
    CreateDirectoryW(VBox.c_str(), nullptr);
    if (!CopyFileW((Bin + L"corvel_vboxmanage_standin.exe").c_str(), (VBox + L"VBoxManage.exe").c_str(), FALSE)) {
        std::fwprintf(stderr, L"the VBoxManage stand-in could not be put in place\n");
        return 1;
    }
    // Both machines begin powered off, so the button offers a start.
    WriteFileText(VBox + L"standin-machines.txt",
                  "Corvel-Gateway-Xfce|11111111-1111-4111-8111-111111111111|poweroff\n"
                  "Corvel-Workstation-Xfce|22222222-2222-4222-8222-222222222222|poweroff\n");
    // Only the workstation's start is named here. The setting is made before the starter is
    // launched and stays until ShowStopQuestion clears it.
    WinTest::SetStandinSetting(L"VBOXMANAGE_FAIL",
                               L"startvm Corvel-Workstation-Xfce|VT-x is disabled in the BIOS for all CPU modes "
                               L"(VERR_VMX_MSR_ALL_VMX_DISABLED)");
    int Result = 1;
    {
        TProgram Starter(Exe, L"");
        const HWND Main = Starter.WaitForWindow(L"TCorvelStarterForm", L"Corvel Starter");
        if (Main && WaitUntilEnabled(FindControl(Main, IdButtonStartStop))) {
            Click(FindControl(Main, IdButtonStartStop));
            // #32770 is the window class of the system's dialog boxes. The main window has the
            // same title, so the class is what tells the two apart.
            if (const HWND Box = Starter.WaitForWindow(L"#32770", L"Corvel Starter", 10000)) {
                Sleep(500);
                CaptureWindow(Box, Folder + L"starter-start-failed" + Suffix + L".bmp");
                // Posting IDOK answers the box as its OK button would, without blocking the tour.
                // The main window is asked to close only once the box is gone.
                PostMessageW(Box, WM_COMMAND, IDOK, 0);
                WaitUntil([&] { return !IsWindow(Box); });
                RequestClose(Main);
                Result = Starter.WaitForExit() == 0 ? 0 : 1;
            } else {
                std::fwprintf(stderr, L"the message for the failed start did not appear\n");
            }
        }
    }
    WaitUntil([&] { return DeleteFileW((VBox + L"VBoxManage.exe").c_str()) != FALSE; }, 10000);
    DeleteFileW((VBox + L"standin-machines.txt").c_str());
    return Result;
}

namespace {

// Reads in binary, so the appliance's bytes stay unchanged for the copy and the digest. A file
// that cannot be opened gives an empty string, which ShowSetUp treats as a failure.
std::string ReadAll(const std::wstring& Path)
{
    std::ifstream In(Path.c_str(), std::ios::binary);
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
}

// Returns the stream's state after the write, so a file that cannot be opened gives false. Empty
// text still succeeds and leaves an empty file, as ShowSetUp needs for its machine list.
bool WriteAll(const std::wstring& Path, const std::string& Bytes)
{
    std::ofstream Out(Path.c_str(), std::ios::binary | std::ios::trunc);
    Out << Bytes;
    return Out.good();
}

// Records the size and SHA-256 of the same bytes that ShowSetUp puts in the store, so record and
// file agree. If the key cannot be opened for writing, no record is made and the caller is not
// told.
void SetStoreRecord(const std::string& Appliance)
{
    HKEY Key = nullptr;
    // KEY_WOW64_64KEY picks the 64-bit registry view whatever the bitness of this program.
    // ShowSetUp must delete the key with the same flag, or it would look in another view.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvel", 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                        nullptr, &Key, nullptr) != ERROR_SUCCESS)
        return;
    CorvelUtils::TSha256 Digest;
    Digest.Update(Appliance.data(), Appliance.size());
    const std::string Hex = Digest.HexDigest();
    // Hex digits are plain ASCII, so widening them one by one is exact.
    const std::wstring Sha(Hex.begin(), Hex.end());
    const ULONGLONG Size = Appliance.size();
    RegSetValueExW(Key, L"ApplianceSize", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&Size), sizeof Size);
    // The size of a REG_SZ value is in bytes and includes the closing null: 64 hex digits make 65
    // characters, or 130 bytes.
    RegSetValueExW(Key, L"ApplianceSha256", 0, REG_SZ, reinterpret_cast<const BYTE*>(Sha.c_str()),
                   static_cast<DWORD>((Sha.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(Key);
}

} // namespace

// The set-up window the starter shows when the installer left the machines to it: as it opens,
// and during the import. The store and its record are the tour's own and go afterwards.
int ShowSetUp(const std::wstring& Exe, const std::wstring& Folder, const std::wstring& Suffix)
{
    const std::wstring Bin = Exe.substr(0, Exe.find_last_of(L'\\') + 1);
    const std::wstring VBox = L"C:\\Program Files\\Oracle\\VirtualBox\\";
    const std::wstring Store = L"C:\\Program Files\\Corvel\\Appliance\\";
    CreateDirectoryW(L"C:\\Program Files\\Oracle", nullptr);
    CreateDirectoryW(VBox.c_str(), nullptr);
    CreateDirectoryW(L"C:\\Program Files\\Corvel", nullptr);
    CreateDirectoryW(Store.c_str(), nullptr);
    const std::string Appliance = ReadAll(Bin + L"appended.ova");
    if (Appliance.empty() || !WriteAll(Store + L"corvel.ova", Appliance) ||
        !CopyFileW((Bin + L"corvel_vboxmanage_standin.exe").c_str(), (VBox + L"VBoxManage.exe").c_str(), FALSE) ||
        !WriteAll(VBox + L"standin-machines.txt", "") || !WriteAll(VBox + L"standin-progress-ms.txt", "400")) {
        std::fwprintf(stderr, L"the store and the VBoxManage stand-in could not be put in place\n");
        return 1;
    }
    SetStoreRecord(Appliance);
    int Result = 0;
    {
        TProgram Starter(Exe, L"");
        // The set-up window and the main window share class and title, so the id of a control that
        // only one of them holds picks the right one.
        const HWND SetUp = Starter.WaitForWindow(L"TCorvelStarterForm", L"Corvel Starter", 30000, IdButtonSetUp);
        if (!SetUp) {
            std::fwprintf(stderr, L"the set-up window did not appear\n");
            Result = 1;
        } else {
            Sleep(500);
            CaptureWindow(SetUp, Folder + L"starter-setup" + Suffix + L".bmp");
            Click(FindControl(SetUp, IdButtonSetUp));
            const HWND Bar = FindControl(SetUp, IdProgressSetUp);
            // PBM_GETPOS carries no pointers, so it works on a bar in another process. Waiting for
            // position 40 catches the import under way; if that is never seen, only this picture
            // is skipped.
            if (WaitUntil([&] { return SendMessageW(Bar, PBM_GETPOS, 0, 0) >= 40; }))
                CaptureWindow(SetUp, Folder + L"starter-setup-progress" + Suffix + L".bmp");
            // The set-up window may be destroyed or just hidden when the import ends, and either
            // counts. The main window is then looked up by its own button.
            WaitUntil([&] { return !IsWindow(SetUp) || !IsWindowVisible(SetUp); });
            const HWND Main = Starter.FindTopWindow(L"TCorvelStarterForm", L"Corvel Starter", IdButtonStartStop);
            if (Main)
                RequestClose(Main);
            // Without a main window nothing was asked to close, so the exit is not waited for and
            // the result is 1.
            Result = Main && Starter.WaitForExit() == 0 ? 0 : 1;
        }
    }
    WaitUntil([&] { return DeleteFileW((VBox + L"VBoxManage.exe").c_str()) != FALSE; }, 10000);
    DeleteFileW((VBox + L"standin-machines.txt").c_str());
    DeleteFileW((VBox + L"standin-progress-ms.txt").c_str());
    // RemoveDirectoryW removes only empty folders, so the file goes first, then the store, then
    // its parent. A parent that holds anything else stays.
    DeleteFileW((Store + L"corvel.ova").c_str());
    RemoveDirectoryW(Store.c_str());
    RemoveDirectoryW(L"C:\\Program Files\\Corvel");
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvel", KEY_WOW64_64KEY, 0);
    return Result;
}

// The question Stop asks about a guest that does not shut down, over the main window.
int ShowStopQuestion(const std::wstring& Exe, const std::wstring& Folder, const std::wstring& Suffix)
{
    const std::wstring Bin = Exe.substr(0, Exe.find_last_of(L'\\') + 1);
    const std::wstring VBox = L"C:\\Program Files\\Oracle\\VirtualBox\\";
    // Clears the failure ShowFailedStart set up, so that commands work again here and in
    // ShowSetUp.
    WinTest::SetStandinSetting(L"VBOXMANAGE_FAIL", nullptr);
    // CopyFileW creates no folders. This relies on ShowFailedStart, which wmain calls earlier,
    // having made the VirtualBox folder.
    if (!CopyFileW((Bin + L"corvel_vboxmanage_standin.exe").c_str(), (VBox + L"VBoxManage.exe").c_str(), FALSE)) {
        std::fwprintf(stderr, L"the VBoxManage stand-in could not be put in place\n");
        return 1;
    }
    WriteFileText(VBox + L"standin-machines.txt",
                  "Corvel-Gateway-Xfce|11111111-1111-4111-8111-111111111111|running\n"
                  "Corvel-Workstation-Xfce|22222222-2222-4222-8222-222222222222|running\n");
    // Only the workstation is set to ignore the shutdown request, which is what brings up the
    // question.
    WriteFileText(VBox + L"standin-acpi.txt", "Corvel-Workstation-Xfce|never\n");
    int Result = 1;
    {
        // Long enough to see the window while it waits, before the question covers it.
        WinTest::TAdministratorsSetting Wait(L"StarterShutdownWaitMs", 3000);
        TProgram Starter(Exe, L"");
        const HWND Main = Starter.WaitForWindow(L"TCorvelStarterForm", L"Corvel Starter");
        const HWND Button = Main ? FindControl(Main, IdButtonStartStop) : nullptr;
        if (Button && WaitUntil([&] { return TextOf(Button) == L"Stop Corvel"; })) {
            Click(Button);
            // The picture of the stopping state is optional: if the caption is missed, the tour
            // still goes on to wait for the question.
            if (WaitUntil([&] { return TextOf(Button) == L"Corvel is stopping..."; })) {
                Sleep(500);
                CaptureWindow(Main, Folder + L"starter-stopping" + Suffix + L".bmp");
            }
            if (const HWND Question = Starter.WaitForWindow(L"#32770", L"Corvel Starter", 30000)) {
                Sleep(500);
                CaptureWindow(Question, Folder + L"starter-stop-question" + Suffix + L".bmp");
                Click(FindControl(Question, IDYES));
                // The caption returns to Start Corvel once the stop is through. Only then is the
                // starter closed and success possible.
                if (WaitUntil([&] { return TextOf(Button) == L"Start Corvel"; })) {
                    RequestClose(Main);
                    Result = Starter.WaitForExit() == 0 ? 0 : 1;
                }
            } else {
                std::fwprintf(stderr, L"the stop's question did not appear\n");
            }
        }
    }
    // Then Corvel paused, as the end of a session leaves it: the window says Start resumes it.
    WriteFileText(VBox + L"standin-machines.txt",
                  "Corvel-Gateway-Xfce|11111111-1111-4111-8111-111111111111|saved\n"
                  "Corvel-Workstation-Xfce|22222222-2222-4222-8222-222222222222|saved\n");
    // Runs only if the question part succeeded. A new starter is launched after the list was
    // rewritten, so it finds both machines saved from its first look.
    if (Result == 0) {
        TProgram Starter(Exe, L"");
        const HWND Main = Starter.WaitForWindow(L"TCorvelStarterForm", L"Corvel Starter");
        const HWND State = Main ? FindControl(Main, IdLabelState) : nullptr;
        // The label is empty until the starter knows the state, so any text in it means the window
        // is ready for its picture.
        if (State && WaitUntil([&] { return !TextOf(State).empty(); })) {
            Sleep(500);
            CaptureWindow(Main, Folder + L"starter-paused" + Suffix + L".bmp");
            RequestClose(Main);
            Result = Starter.WaitForExit() == 0 ? 0 : 1;
        } else {
            std::fwprintf(stderr, L"the paused state was not shown\n");
            Result = 1;
        }
    }
    WaitUntil([&] { return DeleteFileW((VBox + L"VBoxManage.exe").c_str()) != FALSE; }, 10000);
    DeleteFileW((VBox + L"standin-machines.txt").c_str());
    DeleteFileW((VBox + L"standin-acpi.txt").c_str());
    return Result;
}

int wmain(int Argc, wchar_t** Argv)
{
    if (Argc < 2) {
        std::fwprintf(stderr, L"usage: starter_tour OUTPUT_FOLDER [--suffix TEXT]\n");
        return 2;
    }
    // Set before the tour deals with any window, so that sizes and positions are in real pixels on
    // scaled screens.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    std::wstring Folder = Argv[1];
    if (Folder.back() != L'\\')
        Folder += L'\\';
    // The suffix counts only as the second and third arguments. With --suffix -dark the first
    // picture is starter-main-dark.bmp.
    const std::wstring Suffix = (Argc >= 4 && std::wstring(Argv[2]) == L"--suffix") ? Argv[3] : L"";

    wchar_t Self[MAX_PATH];
    GetModuleFileNameW(nullptr, Self, MAX_PATH);
    std::wstring Exe = Self;
    Exe = Exe.substr(0, Exe.find_last_of(L'\\') + 1) + L"CorvelStarter.exe";
    TProgram Starter(Exe, L"");
    const HWND Main = Starter.WaitForWindow(L"TCorvelStarterForm", L"Corvel Starter");
    if (!Main) {
        std::fwprintf(stderr, L"the starter window did not appear\n");
        return 1;
    }
    WaitUntilEnabled(FindControl(Main, IdButtonStartStop));
    Sleep(500);
    CaptureWindow(Main, Folder + L"starter-main" + Suffix + L".bmp");
    Click(FindControl(Main, IdButtonStartStop));
    // This window has the main window's class, so its title is what identifies it.
    const HWND Error = Starter.WaitForWindow(L"TCorvelStarterForm", L"Error", 10000);
    if (!Error) {
        std::fwprintf(stderr, L"the error window did not appear\n");
        return 1;
    }
    Sleep(500);
    CaptureWindow(Error, Folder + L"starter-error" + Suffix + L".bmp");
    Click(FindControl(Error, IdButtonErrorOK));
    // No close request is sent here: confirming the error is expected to end the starter by
    // itself, with exit code 0.
    if (Starter.WaitForExit() != 0)
        return 1;
    // Each part returns 0 on success, so the first other value ends the tour and becomes its exit
    // code.
    if (const int Failed = ShowFailedStart(Exe, Folder, Suffix))
        return Failed;
    if (const int Failed = ShowStopQuestion(Exe, Folder, Suffix))
        return Failed;
    return ShowSetUp(Exe, Folder, Suffix);
}
