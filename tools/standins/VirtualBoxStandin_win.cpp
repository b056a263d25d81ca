// Stands in for the VirtualBox manager in tests: records that it started and shows a window
// until it is closed.
#include "StandinJournal.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, PWSTR, int Show)
{
    const std::wstring Args = OwnCommandLineArguments();
    // Journalled before the window is created, so a test that waits for the window need not wait
    // again for the record.
    JournalAppend(L"VirtualBox", Args.empty() ? L"started" : L"started " + Args);
    WNDCLASSW Class{};
    Class.lpfnWndProc = [](HWND H, UINT Msg, WPARAM W, LPARAM L) -> LRESULT {
        if (Msg == WM_DESTROY) {
            // DefWindowProcW destroys the window on WM_CLOSE; without this quit message the loop
            // below would keep the process running afterwards.
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(H, Msg, W, L);
    };
    Class.hInstance = Instance;
    // Windows takes a system colour here as its index plus one, since index 0 would read as no
    // brush.
    Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    Class.lpszClassName = L"CorvelVirtualBoxStandin";
    RegisterClassW(&Class);
    const HWND Window = CreateWindowW(Class.lpszClassName, L"Oracle VM VirtualBox Manager (stand-in)",
                                      WS_OVERLAPPEDWINDOW, 100, 100, 480, 320, nullptr, nullptr, Instance, nullptr);
    ShowWindow(Window, Show);
    MSG Msg;
    // GetMessageW returns 0 for WM_QUIT and -1 on an error; both end the loop.
    while (GetMessageW(&Msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&Msg);
        DispatchMessageW(&Msg);
    }
    return 0;
}
