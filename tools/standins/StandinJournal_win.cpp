#include "StandinJournal.h"

#include "TextConv.h"

#include <windows.h>

void JournalAppend(const std::wstring& Tool, const std::wstring& Event)
{
    wchar_t Path[MAX_PATH];
    const DWORD N = GetEnvironmentVariableW(L"CORVEL_STANDIN_JOURNAL", Path, MAX_PATH);
    if (N == 0 || N >= MAX_PATH)
        return;
    // Stand-ins may run at the same time: one writer at a time, each line whole at the end.
    const HANDLE Lock = CreateMutexW(nullptr, FALSE, L"CorvelStandinJournal");
    if (Lock)
        WaitForSingleObject(Lock, 10000);
    const HANDLE File = CreateFileW(Path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File != INVALID_HANDLE_VALUE) {
        const std::string Line = CorvelUtils::WideToUtf8(Tool + L": " + Event) + "\n";
        LARGE_INTEGER Zero{};
        SetFilePointerEx(File, Zero, nullptr, FILE_END);
        DWORD Written = 0;
        WriteFile(File, Line.data(), static_cast<DWORD>(Line.size()), &Written, nullptr);
        FlushFileBuffers(File);
        CloseHandle(File);
    }
    if (Lock) {
        ReleaseMutex(Lock);
        CloseHandle(Lock);
    }
}

std::wstring OwnCommandLineArguments()
{
    // Everything after the program token, as the parent wrote it.
    const std::wstring Line = GetCommandLineW();
    std::size_t I = 0;
    if (!Line.empty() && Line[0] == L'"') {
        I = Line.find(L'"', 1);
        I = I == std::wstring::npos ? Line.size() : I + 1;
    } else {
        while (I < Line.size() && Line[I] != L' ' && Line[I] != L'\t')
            ++I;
    }
    while (I < Line.size() && (Line[I] == L' ' || Line[I] == L'\t'))
        ++I;
    // cmd.exe leaves the blanks of a redirection it removed at the end of the line.
    std::size_t End = Line.size();
    while (End > I && (Line[End - 1] == L' ' || Line[End - 1] == L'\t'))
        --End;
    return Line.substr(I, End - I);
}
