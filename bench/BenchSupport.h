#pragma once
// Timing and memory figures the benchmarks share.
#include <windows.h>
#include <psapi.h>

#include <cstdint>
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

} // namespace Bench
