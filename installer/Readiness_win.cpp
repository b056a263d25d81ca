/*
 * Collects what decides whether this PC can run virtual machines, then acts on the verdict.
 * GatherReadinessFacts fills one TReadinessFacts from CPUID, Windows calls, the registry and the
 * embedded OVAINFO resource; it judges nothing and reports no error for a source it cannot read.
 * CheckReadiness takes a verdict that is already made and turns it into log lines, boxes and an
 * exit code. The two share no state, so the caller carries the result from one to the other.
 */
#include "Readiness_win.h"

#include "InstallerFile.h"
#include "MessageDlg_win.h"
#include "ProductFacts.h"
#include "RcData_win.h"
#include "Win32Handle_win.h"

#include <windows.h>
#include <cpuid.h>

#include <cstring>

namespace CorvelInstaller {

namespace {

// Joins twelve bytes from three registers, in the order the caller gives them. The thirteenth byte
// of Text stays zero and ends the string, and a shorter name padded with zeros ends at its first
// zero.
std::wstring Vendor(unsigned A, unsigned B, unsigned C)
{
    char Text[13] = {};
    std::memcpy(Text, &A, 4);
    std::memcpy(Text + 4, &B, 4);
    std::memcpy(Text + 8, &C, 4);
    return std::wstring(Text, Text + std::strlen(Text));
}

TPcArchitecture PcArchitecture()
{
    // An x64 program on Arm64 Windows runs emulated: the older calls tell it x64. Only
    // IsWow64Process2 names the PC's own machine.
    using TIsWow64Process2 = BOOL(WINAPI*)(HANDLE, USHORT*, USHORT*);
    // Looked up at run time, so the program still starts on a Windows whose kernel32.dll lacks the
    // function.
    const auto Ask = reinterpret_cast<TIsWow64Process2>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "IsWow64Process2")));
    USHORT Process = 0, Native = 0;
    // Only Native decides; Process is there because the call needs somewhere to write it. When the
    // function is missing or fails, the older call below answers instead.
    if (Ask && Ask(GetCurrentProcess(), &Process, &Native)) {
        switch (Native) {
        case IMAGE_FILE_MACHINE_AMD64:
            return TPcArchitecture::X64;
        case 0xAA64: // IMAGE_FILE_MACHINE_ARM64
            return TPcArchitecture::Arm64;
        case IMAGE_FILE_MACHINE_I386:
            return TPcArchitecture::X86;
        default:
            return TPcArchitecture::Other;
        }
    }
    SYSTEM_INFO Info{};
    GetNativeSystemInfo(&Info);
    return Info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64   ? TPcArchitecture::X64
           : Info.wProcessorArchitecture == 12 /* ARM64 */               ? TPcArchitecture::Arm64
           : Info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_INTEL ? TPcArchitecture::X86
                                                                         : TPcArchitecture::Other;
}

// Gives 0 for a value that is missing, unreadable or not a DWORD, so callers cannot tell these
// from a stored 0. The flag picks the 64-bit view of the registry, even for a 32-bit build.
DWORD MachineValue(const wchar_t* Key, const wchar_t* Name)
{
    DWORD Value = 0, Bytes = sizeof Value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, Key, Name, RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY, nullptr, &Value,
                     &Bytes) != ERROR_SUCCESS)
        return 0;
    return Value;
}

} // namespace

TReadinessFacts GatherReadinessFacts()
{
    TReadinessFacts F;
    F.Architecture = PcArchitecture();
    unsigned A = 0, B = 0, C = 0, D = 0;
    // Leaf 0 spells the vendor in EBX, EDX, ECX, hence B, D, C: "Genu", "ineI", "ntel".
    if (__get_cpuid(0, &A, &B, &C, &D))
        F.CpuVendor = Vendor(B, D, C);
    if (__get_cpuid(1, &A, &B, &C, &D)) {
        // Bit 31 of ECX is the one hypervisors set for their guests; the hypervisor's vendor leaf
        // is read further down only when it is set.
        F.HypervisorPresent = (C >> 31) & 1;
        F.Vmx = (C >> 5) & 1;
    }
    // Leaf 0x80000001 belongs to the extended range. __get_cpuid checks that the processor has it,
    // and Svm keeps its default when it does not.
    if (__get_cpuid(0x80000001, &A, &B, &C, &D))
        F.Svm = (C >> 2) & 1;
    if (F.HypervisorPresent) {
        // The hypervisor's leaves lie beyond the processor's own: asked directly.
        __cpuid(0x40000000, A, B, C, D);
        // This leaf spells its vendor in EBX, ECX, EDX, unlike leaf 0, so the arguments are in
        // another order.
        F.HypervisorVendor = Vendor(B, C, D);
    }
    F.FirmwareEnabled = IsProcessorFeaturePresent(21 /* PF_VIRT_FIRMWARE_ENABLED */) != FALSE;
    ULONGLONG InstalledKb = 0;
    MEMORYSTATUSEX Memory{};
    Memory.dwLength = sizeof Memory;
    // The installed size comes from the firmware's tables and is in kilobytes: 16 GB is 16777216,
    // times 1024 gives 17179869184 bytes. If that fails or says 0, the memory Windows can use
    // stands in, which may be somewhat less.
    if (GetPhysicallyInstalledSystemMemory(&InstalledKb) && InstalledKb)
        F.MemoryBytes = InstalledKb * 1024;
    else if (GlobalMemoryStatusEx(&Memory))
        F.MemoryBytes = Memory.ullTotalPhys;
    // Counts logical processors across all groups; a single group holds at most 64.
    F.Processors = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    const wchar_t* const DEVICE_GUARD = L"SYSTEM\\CurrentControlSet\\Control\\DeviceGuard";
    // Either lock is enough: the one on DeviceGuard as a whole or the one on its code integrity
    // scenario.
    F.DeviceGuardLocked =
        MachineValue(DEVICE_GUARD, L"Locked") == 1 ||
        MachineValue(L"SYSTEM\\CurrentControlSet\\Control\\DeviceGuard\\Scenarios\\HypervisorEnforcedCodeIntegrity",
                     L"Locked") == 1;
    const wchar_t* const POLICY = L"SOFTWARE\\Policies\\Microsoft\\Windows\\DeviceGuard";
    // The two policies are tested differently: the first counts only when it is 1, the second for
    // whatever value is not 0. A policy that is not set reads as 0 and counts for neither.
    F.DeviceGuardByPolicy = MachineValue(POLICY, L"EnableVirtualizationBasedSecurity") == 1 ||
                            MachineValue(POLICY, L"HypervisorEnforcedCodeIntegrity") != 0;
    // Without the resource, both machine figures keep the defaults of TReadinessFacts.
    if (const auto OvaInfo = CorvelUtils::RcData(CorvelFacts::OVAINFO.Resource)) {
        const TApplianceRecord Record = ReadApplianceRecord(std::string(*OvaInfo));
        F.MachinesMemoryBytes = Record.MachinesMemoryBytes;
        F.MachinesProcessors = Record.MachinesProcessors;
    }
    return F;
}

std::optional<int> CheckReadiness(const TReadinessVerdict& Verdict, const TInstallerOptions& Options, TLogSink& Log)
{
    const bool Wizard = Options.Mode == TUiMode::Wizard;
    // Logged before anything can end the run, so a refused or cancelled run leaves the summary in
    // the log too.
    Log.Add(Verdict.Summary);
    // A refusal comes before the concerns: there is no question to ask about a PC that is turned
    // down anyway.
    if (Verdict.Refused) {
        Log.Add(L"Error : " + Verdict.Refusal);
        if (Wizard)
            MessageBoxW(nullptr, Verdict.Refusal.c_str(), CorvelFacts::INSTALLER_TITLE, MB_OK | MB_ICONERROR);
        return Verdict.ExitCode;
    }
    if (!Verdict.Concerns.empty()) {
        if (Wizard) {
            // Whatever is not Yes counts as No, so an unexpected answer from the dialog never
            // starts the installation.
            if (CorvelWindowKit::MessageDlg(
                    nullptr, CorvelFacts::INSTALLER_TITLE, ReadinessQuestion(Verdict),
                    {CorvelWindowKit::TDialogButton::Yes, CorvelWindowKit::TDialogButton::No}) != IDYES) {
                Log.Add(L"Info: the installation was not started: this PC may not run Corvel's virtual machines.");
                return EXIT_USER_CANCELLED_CODE;
            }
            for (const auto& Concern : Verdict.Concerns)
                Log.Add(L"Info: installed anyway, as asked: " + Concern);
        } else {
            for (const auto& Concern : Verdict.Concerns)
                Log.Add(L"Warning: " + Concern);
        }
    }
    // Told only to an unattended run that asked for Hyper-V to be disabled; the wizard gets no
    // line about the lock here.
    if (!Verdict.PolicyLock.empty() && !Wizard && Options.HyperV == THyperVChoice::Disable)
        Log.Add(L"Warning: " + Verdict.PolicyLock);
    return std::nullopt;
}

} // namespace CorvelInstaller
