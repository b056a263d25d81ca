// A DLL that tests plant beside the installer under the names of system DLLs: when anything
// loads it, it writes its own name and the loading program's into a marker file and lets the
// load fail, so that a test sees it ran and nothing goes on with it.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE Self, DWORD Reason, LPVOID)
{
    if (Reason != DLL_PROCESS_ATTACH)
        return TRUE;
    wchar_t Dll[MAX_PATH] = {}, Program[MAX_PATH] = {};
    GetModuleFileNameW(Self, Dll, MAX_PATH);
    GetModuleFileNameW(nullptr, Program, MAX_PATH);
    const HANDLE Marker = CreateFileW(L"C:\\corvel-tests\\planted-dll-ran.txt", FILE_APPEND_DATA, FILE_SHARE_READ,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (Marker != INVALID_HANDLE_VALUE) {
        DWORD Written = 0;
        WriteFile(Marker, Dll, static_cast<DWORD>(lstrlenW(Dll) * sizeof(wchar_t)), &Written, nullptr);
        WriteFile(Marker, L" in ", 8, &Written, nullptr);
        WriteFile(Marker, Program, static_cast<DWORD>(lstrlenW(Program) * sizeof(wchar_t)), &Written, nullptr);
        WriteFile(Marker, L"\r\n", 4, &Written, nullptr);
        CloseHandle(Marker);
    }
    return FALSE;
}
