// Stands in for the desktop's shell in tests: Wine under Xvfb has none, so nothing there can
// run a program as "the user signed in at the desktop". This program makes a hidden window the
// desktop's shell window and keeps it until it is closed (WM_CLOSE) or the named event
// "CorvelShellStandinStop" is set. It writes "ready" to its output once the window is the shell's.
#include <windows.h>

#include <cstdio>

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, PWSTR, int)
{
    using TSetShellWindow = BOOL(WINAPI*)(HWND);
    const auto SetShell = reinterpret_cast<TSetShellWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "SetShellWindow")));
    if (!SetShell)
        return 2;
    WNDCLASSW Class{};
    Class.lpfnWndProc = [](HWND H, UINT Msg, WPARAM W, LPARAM L) -> LRESULT {
        if (Msg == WM_DESTROY) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcW(H, Msg, W, L);
    };
    Class.hInstance = Instance;
    Class.lpszClassName = L"CorvelShellStandin";
    RegisterClassW(&Class);
    const HWND Window = CreateWindowExW(WS_EX_TOOLWINDOW, Class.lpszClassName, L"Program Manager (stand-in)", WS_POPUP,
                                        0, 0, 1, 1, nullptr, nullptr, Instance, nullptr);
    if (!Window || !SetShell(Window) || GetShellWindow() != Window)
        return 3;
    const HANDLE Stop = CreateEventW(nullptr, TRUE, FALSE, L"CorvelShellStandinStop");
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    for (;;) {
        const DWORD Woke = MsgWaitForMultipleObjects(Stop ? 1 : 0, &Stop, FALSE, INFINITE, QS_ALLINPUT);
        if (Stop && Woke == WAIT_OBJECT_0) {
            DestroyWindow(Window);
        }
        MSG Msg;
        while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
            if (Msg.message == WM_QUIT)
                return 0;
            TranslateMessage(&Msg);
            DispatchMessageW(&Msg);
        }
    }
}
