#include "StandinJournal.h"

#include "TextConv.h"

#include <windows.h>

#include <cstdio>

std::wstring StandinSetting(const wchar_t* Name)
{
    wchar_t Value[1024] = {};
    DWORD Bytes = sizeof Value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, STANDIN_SETTINGS_KEY, Name, RRF_RT_REG_SZ, nullptr, Value, &Bytes) !=
        ERROR_SUCCESS)
        return L"";
    return Value;
}

void JournalAppend(const std::wstring& Tool, const std::wstring& Event)
{
    const std::wstring Path = StandinSetting(L"JOURNAL");
    if (Path.empty())
        return;
    // Stand-ins may run at the same time. Append access puts each write at the end as it
    // happens, whoever else writes (a seek to the end, then a write, lets two writers meet at
    // one offset, and one line overwrites the other); the lock keeps whole lines in order.
    const HANDLE Lock = CreateMutexW(nullptr, FALSE, L"CorvelStandinJournal");
    const DWORD Waited = Lock ? WaitForSingleObject(Lock, INFINITE) : WAIT_FAILED;
    const bool Owned = Waited == WAIT_OBJECT_0 || Waited == WAIT_ABANDONED;
    const HANDLE File = CreateFileW(Path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    const std::string Line = CorvelUtils::WideToUtf8(Tool + L": " + Event) + "\n";
    DWORD Written = 0;
    const bool Journaled = File != INVALID_HANDLE_VALUE &&
                           WriteFile(File, Line.data(), static_cast<DWORD>(Line.size()), &Written, nullptr) &&
                           Written == Line.size();
    if (File != INVALID_HANDLE_VALUE)
        CloseHandle(File);
    // A record the journal did not take is said where the test's log shows it, never dropped unseen.
    if (!Journaled)
        std::fprintf(stderr, "stand-in journal: \"%s\" was not recorded (error %lu)\n", Line.c_str(), GetLastError());
    if (Owned)
        ReleaseMutex(Lock);
    if (Lock)
        CloseHandle(Lock);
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
