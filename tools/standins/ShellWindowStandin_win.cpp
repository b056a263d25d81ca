// Stands in for the desktop's shell in tests: Wine under Xvfb has none, so nothing there can
// run a program as "the user signed in at the desktop". This program makes a hidden window the
// desktop's shell window and keeps it until it is closed (WM_CLOSE) or the named event
// "CorvelShellStandinStop" is set. It writes "ready" to its output once the window is the shell's.
// Started elevated with --as-the-person (as `make run` starts it), it runs itself again with the
// limited half of its token, as a signed-in person's shell runs, and waits for that copy.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

// The copy of this program with the limited half of an elevated token; its exit code, or -1
// when the token is not an elevated one (the program then is the shell itself).
int RunAsThePerson()
{
    HANDLE Own = nullptr;
    TOKEN_ELEVATION_TYPE Type = TokenElevationTypeDefault;
    TOKEN_LINKED_TOKEN Linked{};
    DWORD Size = 0;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &Own))
        return -1;
    const bool Split = GetTokenInformation(Own, TokenElevationType, &Type, sizeof Type, &Size) &&
                       Type == TokenElevationTypeFull &&
                       GetTokenInformation(Own, TokenLinkedToken, &Linked, sizeof Linked, &Size);
    CloseHandle(Own);
    if (!Split)
        return -1;
    HANDLE Limited = nullptr;
    const bool Made =
        DuplicateTokenEx(Linked.LinkedToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &Limited);
    CloseHandle(Linked.LinkedToken);
    if (!Made)
        return -1;
    wchar_t Path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, Path, MAX_PATH);
    std::wstring Line = L"\"" + std::wstring(Path) + L"\"";
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    Startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    Startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION Info{};
    const bool Started = CreateProcessAsUserW(Limited, nullptr, Line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                              nullptr, &Startup, &Info);
    CloseHandle(Limited);
    if (!Started)
        return 4;
    WaitForSingleObject(Info.hProcess, INFINITE);
    DWORD Code = 0;
    GetExitCodeProcess(Info.hProcess, &Code);
    CloseHandle(Info.hProcess);
    CloseHandle(Info.hThread);
    return static_cast<int>(Code);
}

} // namespace

int WINAPI wWinMain(HINSTANCE Instance, HINSTANCE, PWSTR CommandLine, int)
{
    if (CommandLine && std::wcsstr(CommandLine, L"--as-the-person"))
        if (const int Code = RunAsThePerson(); Code >= 0)
            return Code;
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
