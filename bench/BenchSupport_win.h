#pragma once
// Timing and memory figures the benchmarks share.
#include <windows.h>
#include <psapi.h>

#include "Files_win.h"
#include "Processes_win.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace Bench {

inline double Now()
{
    LARGE_INTEGER F, C;
    QueryPerformanceFrequency(&F);
    QueryPerformanceCounter(&C);
    return static_cast<double>(C.QuadPart) / static_cast<double>(F.QuadPart);
}

// Private bytes as Windows reports them.
inline std::int64_t PrivateBytes()
{
    PROCESS_MEMORY_COUNTERS_EX C{};
    C.cb = sizeof C;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&C), sizeof C);
    return static_cast<std::int64_t>(C.PrivateUsage);
}

// Anonymous resident memory as the host reports it for this (Wine) process; 0 on Windows.
inline std::int64_t HostAnonBytes()
{
    std::ifstream Status("Z:\\proc\\self\\status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind("RssAnon:", 0) == 0)
            return std::stoll(Line.substr(8)) * 1024;
    return 0;
}

// The plainest copy of a file from Offset to its end, in 1 MiB blocks: the reference.
inline double PlainFileCopy(const std::wstring& From, std::int64_t Offset, const std::wstring& To)
{
    const double T0 = Now();
    const HANDLE In = CreateFileW(From.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    LARGE_INTEGER At{};
    At.QuadPart = Offset;
    SetFilePointerEx(In, At, nullptr, FILE_BEGIN);
    const HANDLE Out = CreateFileW(To.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    std::string Block(1 << 20, '\0');
    DWORD Got = 0, Written = 0;
    while (ReadFile(In, Block.data(), static_cast<DWORD>(Block.size()), &Got, nullptr) && Got > 0)
        WriteFile(Out, Block.data(), Got, &Written, nullptr);
    CloseHandle(In);
    CloseHandle(Out);
    return Now() - T0;
}

// Runs two measurements Rounds times, each going first in every other round, so that
// writing back what the one before wrote slows neither more than the other.
template <typename A, typename B>
void TakingTurns(int Rounds, A First, B Second)
{
    for (int Round = 0; Round < Rounds; ++Round) {
        if (Round % 2) {
            Second();
            First();
        } else {
            First();
            Second();
        }
    }
}

struct TSaveMeasure {
    double Seconds;
    std::int64_t ExtraPrivate, ExtraHostAnon; // growth during the copy
};

// StreamSaveToFile timed; with SampleMemory the memory figures are read after every block,
// which costs time, so timed runs leave it off.
inline TSaveMeasure MeasureSave(CorvelUtils::TStream& Source, const std::wstring& To, bool SampleMemory)
{
    const std::int64_t Private0 = PrivateBytes(), Anon0 = HostAnonBytes();
    std::int64_t PrivatePeak = Private0, AnonPeak = Anon0;
    if (SampleMemory) {
        CorvelUtils::SetMessagePump([&] {
            PrivatePeak = std::max(PrivatePeak, PrivateBytes());
            AnonPeak = std::max(AnonPeak, HostAnonBytes());
        });
    }
    CorvelUtils::TStringList Log;
    const double T0 = Now();
    CorvelUtils::StreamSaveToFile(Source, To, Log);
    const double Seconds = Now() - T0;
    CorvelUtils::SetMessagePump(nullptr);
    if (Log.Get(0).compare(0, 5, L"Info:") != 0)
        std::fprintf(stderr, "StreamSaveToFile failed\n");
    return {Seconds, PrivatePeak - Private0, AnonPeak - Anon0};
}

} // namespace Bench
