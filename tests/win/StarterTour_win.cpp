// Shows CorvelStarter.exe's two windows and saves a picture of each: the main window, then
// the error window it shows when VBoxManage cannot be found (none is installed here).
//   starter_tour.exe OUTPUT_FOLDER [--suffix TEXT]
#include "StarterLayout.h"
#include "WindowDriver_win.h"

#include <windows.h>

#include <cstdio>
#include <string>

using namespace CorvelStarter;
using namespace WinTest;

int wmain(int Argc, wchar_t** Argv)
{
    if (Argc < 2) {
        std::fwprintf(stderr, L"usage: starter_tour OUTPUT_FOLDER [--suffix TEXT]\n");
        return 2;
    }
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    std::wstring Folder = Argv[1];
    if (Folder.back() != L'\\')
        Folder += L'\\';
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
    Sleep(500);
    CaptureWindow(Main, Folder + L"starter-main" + Suffix + L".bmp");
    Click(FindControl(Main, IdButtonStartStop));
    const HWND Error = Starter.WaitForWindow(L"TCorvelStarterForm", L"Error", 10000);
    if (!Error) {
        std::fwprintf(stderr, L"the error window did not appear\n");
        return 1;
    }
    Sleep(500);
    CaptureWindow(Error, Folder + L"starter-error" + Suffix + L".bmp");
    Click(FindControl(Error, IdButtonErrorOK));
    return Starter.WaitForExit() == 0 ? 0 : 1;
}
