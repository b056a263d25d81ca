#pragma once
// Can this PC run Corvel's machines? Decided at start-up, before anything changes, from facts the
// host gathers into one record (the processor, the hypervisor that runs, memory, Windows' own
// security settings) and what the build recorded of the machines. VirtualBox 7 has no software
// virtualization: without VT-x/AMD-V it runs nothing, and on an Arm PC it runs no x86 machine.
#include "CommandLineOptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace CorvelInstaller {

enum class TPcArchitecture { X64, Arm64, X86, Other };

struct TReadinessFacts {
    TPcArchitecture Architecture = TPcArchitecture::X64; // the PC's own, not the one this program runs as
    std::wstring CpuVendor;                              // "GenuineIntel", "AuthenticAMD", ...
    bool HypervisorPresent = false;                      // a hypervisor runs Windows
    std::wstring HypervisorVendor;                       // "Microsoft Hv" is Windows' own
    bool Vmx = false, Svm = false;                       // the processor offers VT-x / AMD-V to Windows
    bool FirmwareEnabled = false;                        // and the firmware switched it on
    std::uint64_t MemoryBytes = 0;                       // physical memory; 0 when unknown
    unsigned Processors = 0;                             // logical processors; 0 when unknown
    bool DeviceGuardLocked = false;        // Memory Integrity or virtualization-based security locked by the firmware
    bool DeviceGuardByPolicy = false;      // set by the organisation's policy
    std::uint64_t MachinesMemoryBytes = 0; // what the build recorded of the machines; 0 when nothing
    unsigned MachinesProcessors = 0;       // the processors of the machine with the most
};

struct TReadinessVerdict {
    bool Refused = false; // this PC cannot run the machines at all: nothing is installed
    int ExitCode = 0;     // for a refusal: 1633, the platform is not supported
    std::wstring Refusal; // why, for the box and the log
    // What may keep the machines from starting, each a sentence; the wizard asks whether to
    // install anyway, unattended runs log each as a warning and go on.
    std::vector<std::wstring> Concerns;
    std::wstring Summary;        // the log's "Info: this PC: ..." line
    std::wstring HyperVPageLine; // the Hyper-V page's line when Windows' own hypervisor runs
    std::wstring PolicyLock;     // why "Disable Hyper-V" will not hold, when the organisation locked it
};

TReadinessVerdict JudgeReadiness(const TReadinessFacts& Facts);

// The question the wizard asks about Concerns: Yes installs anyway, No ends with nothing changed.
std::wstring ReadinessQuestion(const TReadinessVerdict& Verdict);

// "16 GiB", "4.5 GiB" (one decimal, rounded down, none when whole).
std::wstring MemoryText(std::uint64_t Bytes);

// Room for Windows itself beside the machines.
inline constexpr std::uint64_t WINDOWS_MEMORY = 2ull << 30;

} // namespace CorvelInstaller
