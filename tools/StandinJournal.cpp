#include "StandinJournal.h"

#include "TextConv.h"

#include <windows.h>

void JournalAppend(const std::wstring& Tool, const std::wstring& Event)
{
    wchar_t Path[MAX_PATH];
    const DWORD N = GetEnvironmentVariableW(L"CORVEL_STANDIN_JOURNAL", Path, MAX_PATH);
    if (N == 0 || N >= MAX_PATH)
        return;
    // Appends from several processes land whole: FILE_APPEND_DATA writes at the end atomically.
    const HANDLE File = CreateFileW(Path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File == INVALID_HANDLE_VALUE)
        return;
    const std::string Line = CorvelUtils::WideToUtf8(Tool + L": " + Event) + "\n";
    DWORD Written = 0;
    WriteFile(File, Line.data(), static_cast<DWORD>(Line.size()), &Written, nullptr);
    CloseHandle(File);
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
