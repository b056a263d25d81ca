// Stands in for a Windows tool that the Hyper-V scripts run (bcdedit, dism, reg, fltmc,
// timeout): copied under the tool's file name, it records its arguments in the journal,
// prints them as "STANDIN <tool> <arguments>" so tests can see the order among the
// script's own output, and changes nothing. The `fltmc` stand-in (the administrator check)
// exits with the error level of its FLTMC_ERRORLEVEL setting (0 when unset); the others
// exit with 0.
#include "StandinJournal.h"
#include "TextConv.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// The file name of the program that started this one, so tests can tell who ran it.
std::wstring ParentProgramName()
{
    const HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W Entry{};
    Entry.dwSize = sizeof(Entry);
    DWORD Parent = 0;
    for (BOOL More = Process32FirstW(Snapshot, &Entry); More; More = Process32NextW(Snapshot, &Entry))
        if (Entry.th32ProcessID == GetCurrentProcessId())
            Parent = Entry.th32ParentProcessID;
    std::wstring Name = L"<unknown>";
    Entry.dwSize = sizeof(Entry);
    for (BOOL More = Process32FirstW(Snapshot, &Entry); More; More = Process32NextW(Snapshot, &Entry))
        if (Entry.th32ProcessID == Parent)
            Name = Entry.szExeFile;
    CloseHandle(Snapshot);
    return Name;
}

int wmain()
{
    wchar_t Self[MAX_PATH];
    const DWORD N = GetModuleFileNameW(nullptr, Self, MAX_PATH);
    std::wstring Tool(Self, N);
    Tool = Tool.substr(Tool.find_last_of(L'\\') + 1);
    if (const auto Dot = Tool.find_last_of(L'.'); Dot != std::wstring::npos)
        Tool.resize(Dot);
    CharLowerBuffW(Tool.data(), static_cast<DWORD>(Tool.size()));

    const std::wstring Args = OwnCommandLineArguments();
    JournalAppend(Tool, L"args " + Args);
    JournalAppend(Tool, L"parent " + ParentProgramName());
    const std::string Line = "STANDIN " + CorvelUtils::WideToUtf8(Tool + L" " + Args) + "\r\n";
    std::fwrite(Line.data(), 1, Line.size(), stdout);
    std::fflush(stdout);

    if (Tool == L"fltmc") {
        if (const std::wstring Level = StandinSetting(L"FLTMC_ERRORLEVEL"); !Level.empty())
            return _wtoi(Level.c_str());
    }
    return 0;
}
