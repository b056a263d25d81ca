// A child process for the command runner's tests: writes what its arguments ask, to the
// stream they name, in their order, then exits with the code asked for.
//   --out TEXT   --err TEXT   --bytes N (a fixed pattern to standard output)
//   --sleep MS   --exit CODE
//   --read-input (reads standard input to its end, then writes "read N bytes")
//   --spawn-sleeper MS (starts a copy of itself that sleeps MS, inheriting our handles,
//                       and does not wait for it)
// Any other argument is reported and ends the program with exit code 99.
#include <windows.h>

#include <cstdlib>
#include <string>

namespace {

void WriteAll(HANDLE Stream, const std::string& Bytes)
{
    std::size_t Done = 0;
    while (Done < Bytes.size()) {
        DWORD Written = 0;
        if (!WriteFile(Stream, Bytes.data() + Done, static_cast<DWORD>(Bytes.size() - Done), &Written, nullptr))
            ExitProcess(98);
        Done += Written;
    }
}

// The same pattern the tests compute: printable, with a line break every 64 bytes.
std::string Pattern(std::size_t N)
{
    std::string S(N, ' ');
    for (std::size_t I = 0; I < N; ++I)
        S[I] = (I % 64 == 63) ? '\n' : static_cast<char>('!' + (I * 7 + I / 64) % 90);
    return S;
}

} // namespace

int main(int Argc, char** Argv)
{
    const HANDLE Out = GetStdHandle(STD_OUTPUT_HANDLE);
    const HANDLE Err = GetStdHandle(STD_ERROR_HANDLE);
    int ExitCode = 0;
    for (int I = 1; I < Argc; ++I) {
        const std::string Arg = Argv[I];
        const bool HasValue = I + 1 < Argc;
        if (Arg == "--out" && HasValue) {
            WriteAll(Out, Argv[++I]);
        } else if (Arg == "--err" && HasValue) {
            WriteAll(Err, Argv[++I]);
        } else if (Arg == "--bytes" && HasValue) {
            WriteAll(Out, Pattern(std::strtoull(Argv[++I], nullptr, 10)));
        } else if (Arg == "--sleep" && HasValue) {
            Sleep(static_cast<DWORD>(std::strtoul(Argv[++I], nullptr, 10)));
        } else if (Arg == "--spawn-sleeper" && HasValue) {
            wchar_t Self[MAX_PATH];
            GetModuleFileNameW(nullptr, Self, MAX_PATH);
            std::wstring Line = L"\"" + std::wstring(Self) + L"\" --sleep " + std::to_wstring(std::atoi(Argv[++I]));
            STARTUPINFOW Si{};
            Si.cb = sizeof Si;
            PROCESS_INFORMATION Pi{};
            if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Si, &Pi))
                return 97;
            CloseHandle(Pi.hThread);
            CloseHandle(Pi.hProcess);
        } else if (Arg == "--read-input") {
            const HANDLE In = GetStdHandle(STD_INPUT_HANDLE);
            char Buffer[4096];
            DWORD Got = 0;
            unsigned long long Total = 0;
            while (ReadFile(In, Buffer, sizeof Buffer, &Got, nullptr) && Got > 0)
                Total += Got;
            WriteAll(Out, "read " + std::to_string(Total) + " bytes");
        } else if (Arg == "--exit" && HasValue) {
            ExitCode = std::atoi(Argv[++I]);
        } else {
            WriteAll(Out, "corvel-test-child: unknown argument " + Arg + "\n");
            return 99;
        }
    }
    return ExitCode;
}
