// Throughput and overhead of the common utilities next to the plainest code that does the
// same job, measured in the same run on the same disk. Prints a Markdown table.
#include "BenchSupport_win.h"
#include "Files_win.h"
#include "Processes_win.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace CorvelUtils;
using namespace Bench;

namespace {

constexpr std::size_t MiB = 1 << 20;

// The result keeps its trailing backslash, so file names can be appended directly. With no
// backslash in the path, find_last_of gives npos, npos + 1 wraps to 0 and the result is empty.
std::wstring OwnFolder()
{
    wchar_t Path[MAX_PATH];
    const DWORD N = GetModuleFileNameW(nullptr, Path, MAX_PATH);
    std::wstring S(Path, N);
    return S.substr(0, S.find_last_of(L'\\') + 1);
}

// Writes whole blocks only, so a Size that isn't a multiple of 1 MiB is rounded up: 1.5 MiB would
// give a 2 MiB file.
void MakeFile(const std::wstring& Path, std::size_t Size)
{
    const HANDLE F =
        CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    std::vector<char> Block(MiB);
    for (std::size_t I = 0; I < Block.size(); ++I)
        Block[I] = static_cast<char>(I * 2654435761u >> 13);
    DWORD W;
    for (std::size_t Done = 0; Done < Size; Done += MiB)
        WriteFile(F, Block.data(), MiB, &W, nullptr);
    CloseHandle(F);
}

TSaveMeasure SaveWithUtility(const std::wstring& From, const std::wstring& To, bool SampleMemory)
{
    // A fresh stream for each run, opened before MeasureSave starts its clock, so the opening
    // isn't part of the measured seconds.
    TFileStream Source(From);
    return MeasureSave(Source, To, SampleMemory);
}

// Reads a child's whole output with blocking reads until the pipe breaks.
double BlockingDrain(const std::wstring& CommandLine, std::size_t& Bytes)
{
    const double T0 = Now();
    // The pipe handles are created inheritable, because the child needs the write end as its
    // standard output and error.
    SECURITY_ATTRIBUTES Sa{sizeof Sa, nullptr, TRUE};
    HANDLE R, W;
    CreatePipe(&R, &W, &Sa, 1 << 20);
    // The read end stays with this process; the child gets only the end it writes to.
    SetHandleInformation(R, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW Si{};
    Si.cb = sizeof Si;
    Si.dwFlags = STARTF_USESTDHANDLES;
    Si.hStdOutput = W;
    Si.hStdError = W;
    Si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION Pi{};
    // CreateProcessW may write into the command line it is given, so it gets a modifiable copy.
    std::wstring Line = CommandLine;
    CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr, &Si, &Pi);
    // The parent's own write end must go before reading starts. While it stayed open the pipe
    // would never break, and the last ReadFile would wait forever.
    CloseHandle(W);
    std::vector<char> Buffer(64 * 1024);
    std::string All;
    DWORD Got = 0;
    while (ReadFile(R, Buffer.data(), static_cast<DWORD>(Buffer.size()), &Got, nullptr) && Got > 0)
        All.append(Buffer.data(), Got);
    // Waiting comes after draining: a child with more output than the pipe holds blocks until
    // someone reads, so waiting first could hang both.
    WaitForSingleObject(Pi.hProcess, INFINITE);
    CloseHandle(Pi.hProcess);
    CloseHandle(Pi.hThread);
    CloseHandle(R);
    Bytes = All.size();
    return Now() - T0;
}

// The reference for Execute's overhead: process creation and the wait for its end, with no pipe
// and no inherited handles.
double BareStart(const std::wstring& CommandLine)
{
    const double T0 = Now();
    STARTUPINFOW Si{};
    Si.cb = sizeof Si;
    PROCESS_INFORMATION Pi{};
    std::wstring Line = CommandLine;
    CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &Si, &Pi);
    WaitForSingleObject(Pi.hProcess, INFINITE);
    CloseHandle(Pi.hProcess);
    CloseHandle(Pi.hThread);
    return Now() - T0;
}

// Takes a copy, so the caller's order is kept. V must not be empty; 21 values give index 10, the
// true middle, while an even count gives the upper of the two middle ones.
double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    return V[V.size() / 2];
}

void Row(const char* What, const std::string& Ours, const std::string& Reference, const std::string& Ratio,
         const char* Goal, bool Met)
{
    std::printf("| %s | %s | %s | %s | %s | %s |\n", What, Ours.c_str(), Reference.c_str(), Ratio.c_str(), Goal,
                Met ? "met" : "NOT MET");
}

// F must hold exactly one conversion for a double; text beyond 63 characters is cut off.
std::string Fmt(const char* F, double V)
{
    char B[64];
    std::snprintf(B, sizeof B, F, V);
    return B;
}

} // namespace

int wmain()
{
    const std::wstring Folder = L"C:\\corvel-bench\\";
    CreateDirectoryW(Folder.c_str(), nullptr);
    const std::wstring Source = Folder + L"source.bin";
    const std::size_t Size = 256 * MiB;
    MakeFile(Source, Size);

    // Alternate the two copies and keep each one's best, so the page cache favours neither.
    double Plain = 1e9;
    // The memory run comes first, before any earlier copy has left freed blocks to reuse.
    const TSaveMeasure Memory = SaveWithUtility(Source, Folder + L"saved.bin", true);
    // 1e9 seconds is a start value that the first real run undercuts.
    TSaveMeasure Best{1e9, 0, 0};
    TakingTurns(
        8, [&] { Plain = std::min(Plain, PlainFileCopy(Source, 0, Folder + L"plain.bin")); },
        [&] { Best.Seconds = std::min(Best.Seconds, SaveWithUtility(Source, Folder + L"saved.bin", false).Seconds); });
    // Timed runs don't sample memory and would report no growth, so the figures come from the
    // sampled run.
    Best.ExtraPrivate = Memory.ExtraPrivate;
    Best.ExtraHostAnon = Memory.ExtraHostAnon;
    const double OursRate = Size / MiB / Best.Seconds, PlainRate = Size / MiB / Plain;

    const std::wstring Child = L"\"" + OwnFolder() + L"corvel_test_child.exe\"";
    // Must equal the number in the --bytes arguments below, since both the intact check and the
    // rates use it.
    const std::size_t DrainSize = 10'000'000;
    double Drain = 1e9, Blocking = 1e9;
    bool Intact = true;
    for (int Round = 0; Round < 3; ++Round) {
        std::size_t Got = 0;
        Blocking = std::min(Blocking, BlockingDrain(Child + L" --bytes 10000000", Got));
        TStringList Out;
        const double T0 = Now();
        Execute(Child + L" --bytes 10000000", Out);
        Drain = std::min(Drain, Now() - T0);
        // One bad round keeps Intact false for good. Both readers must deliver the full 10,000,000
        // bytes; from Execute they are expected as item 2 of four.
        Intact = Intact && Got == DrainSize && Out.Count() == 4 && Out.Get(2).size() == DrainSize;
    }

    std::vector<double> Ours, Bare;
    // The two kinds of start alternate, so a slow spell on the machine touches both series.
    for (int I = 0; I < 21; ++I) {
        TStringList Out;
        const double T0 = Now();
        Execute(Child + L" --exit 0", Out);
        Ours.push_back(Now() - T0);
        Bare.push_back(BareStart(Child + L" --exit 0"));
    }
    const double OverheadMs = (Median(Ours) - Median(Bare)) * 1000;

    std::printf("| measure | ours | reference | ratio | goal | |\n|---|---|---|---|---|---|\n");
    Row("StreamSaveToFile, 256 MiB file to new file", Fmt("%.0f MiB/s", OursRate),
        Fmt("%.0f MiB/s plain 1 MiB copy", PlainRate), Fmt("%.2f", OursRate / PlainRate), ">= 0.80",
        OursRate >= 0.8 * PlainRate);
    // Two Fmt calls are joined because each formats a single value. Where HostAnonBytes gives 0,
    // the private bytes alone decide the goal.
    Row("StreamSaveToFile, extra memory during the copy", Fmt("%.1f MiB private", Best.ExtraPrivate / double(MiB)),
        Fmt("%.1f MiB host RssAnon (of ", Best.ExtraHostAnon / double(MiB)) +
            Fmt("%.0f MiB)", HostAnonBytes() / double(MiB)),
        "-", "<= 4 MiB", Best.ExtraPrivate <= 4 * std::int64_t(MiB) && Best.ExtraHostAnon <= 4 * std::int64_t(MiB));
    // The ratio of speeds is the inverse ratio of times: 0.04 s blocking against 0.05 s for
    // Execute gives 0.80.
    Row("Execute, child writing 10 MB", Fmt("%.1f MB/s", DrainSize / 1e6 / Drain),
        Fmt("%.1f MB/s blocking reads", DrainSize / 1e6 / Blocking), Fmt("%.2f", Blocking / Drain),
        ">= 0.50, output intact", Blocking / Drain >= 0.5 && Intact);
    // No goal applies here, so the row always passes; its ratio column holds the difference of the
    // medians in milliseconds.
    Row("Execute, child exiting at once (median of 21)", Fmt("%.1f ms", Median(Ours) * 1000),
        Fmt("%.1f ms CreateProcessW + wait", Median(Bare) * 1000), Fmt("+%.1f ms", OverheadMs), "reported", true);

    // The files go first, because RemoveDirectoryW removes only an empty folder.
    DeleteFileW(Source.c_str());
    DeleteFileW((Folder + L"plain.bin").c_str());
    DeleteFileW((Folder + L"saved.bin").c_str());
    RemoveDirectoryW(Folder.c_str());
    return 0;
}
