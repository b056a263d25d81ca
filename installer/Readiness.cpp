/*
 * Turns a record of facts about the PC into a verdict, working only from that record.
 * JudgeReadiness writes the summary first, then either refuses and returns at once or goes on to
 * gather concerns and the two Hyper-V texts. ReadinessQuestion later joins the concerns into the
 * text the wizard asks.
 */
#include "Readiness.h"

#include "TextConv.h"

namespace CorvelInstaller {

namespace {

using CorvelUtils::DecimalText;

// Compared whole and with letter case, to tell Windows' own hypervisor from one that Windows runs
// under as a guest.
const std::wstring WINDOWS_HYPERVISOR = L"Microsoft Hv";

// Either fact is enough, so an AMD processor is still recognised by its vendor when the SVM flag
// is not offered.
bool IsAmd(const TReadinessFacts& F) { return F.Svm || F.CpuVendor == L"AuthenticAMD"; }

// The name to look for in the firmware settings; a vendor that is not recognised gets Intel's.
std::wstring FirmwareSetting(const TReadinessFacts& F) { return IsAmd(F) ? L"AMD-V/SVM" : L"Intel VT-x"; }

std::wstring Processors(unsigned N) { return DecimalText(N) + (N == 1 ? L" processor" : L" processors"); }

std::wstring ArchitectureName(TPcArchitecture A)
{
    switch (A) {
    case TPcArchitecture::X64:
        return L"x64";
    case TPcArchitecture::Arm64:
        return L"Arm64";
    case TPcArchitecture::X86:
        return L"x86";
    case TPcArchitecture::Other:
        break;
    }
    return L"another processor";
}

} // namespace

std::wstring MemoryText(std::uint64_t Bytes)
{
    // The remainder is taken before multiplying by ten, so the product cannot overflow. For
    // 17,000,000,000 bytes the whole part is 15 and the tenths 8: "15.8 GiB". Less than a tenth
    // over a whole number shows no decimal.
    const std::uint64_t GiB = 1ull << 30;
    const std::uint64_t Tenths = (Bytes % GiB) * 10 / GiB;
    return DecimalText(static_cast<long long>(Bytes / GiB)) + (Tenths ? L"." + DecimalText(Tenths) : L"") + L" GiB";
}

TReadinessVerdict JudgeReadiness(const TReadinessFacts& F)
{
    TReadinessVerdict V;
    // At most one of these two is true, and both are false without a hypervisor. A hypervisor with
    // an empty or unknown vendor counts as a virtual machine's.
    const bool WindowsHypervisor = F.HypervisorPresent && F.HypervisorVendor == WINDOWS_HYPERVISOR;
    const bool InsideAVirtualMachine = F.HypervisorPresent && !WindowsHypervisor;

    // The summary: what a support person needs to read the PC from the log.
    std::wstring Pc = L"Info: this PC: " + ArchitectureName(F.Architecture);
    if (F.Processors)
        Pc += L", " + Processors(F.Processors);
    if (F.MemoryBytes)
        Pc += L", " + MemoryText(F.MemoryBytes);
    // FirmwareEnabled is consulted only in the last branch, where no hypervisor runs; under
    // another vendor's hypervisor the processor flags tell whether virtualization is passed on.
    if (WindowsHypervisor)
        Pc += L"; Windows' own hypervisor running (" + F.HypervisorVendor + L")";
    else if (InsideAVirtualMachine)
        Pc += L"; Windows runs inside a virtual machine (" + F.HypervisorVendor + L"), " +
              (F.Vmx || F.Svm ? L"which passes hardware virtualization on" : L"without nested virtualization");
    else
        Pc += std::wstring(L"; hardware virtualization ") +
              (!F.Vmx && !F.Svm    ? L"not in the processor"
               : F.FirmwareEnabled ? L"on"
                                   : L"off in the firmware") +
              L"; no hypervisor running";
    if (F.DeviceGuardLocked || F.DeviceGuardByPolicy)
        Pc += std::wstring(L"; Memory Integrity or virtualization-based security ") +
              (F.DeviceGuardLocked ? L"locked by the firmware" : L"set by the organisation's policy");
    // Stored before the refusals below, so that a refused PC has its summary too.
    V.Summary = Pc;

    // Judged before the virtualization flags, so an Arm PC is told about its processor type rather
    // than about missing VT-x or AMD-V. A refusal returns with no concerns or Hyper-V texts filled
    // in.
    if (F.Architecture != TPcArchitecture::X64) {
        V.Refused = true;
        V.ExitCode = EXIT_PLATFORM_UNSUPPORTED;
        V.Refusal = std::wstring(F.Architecture == TPcArchitecture::Arm64 ? L"This PC has an Arm processor."
                                                                          : L"This PC's processor is not an x64 one.") +
                    L" Corvel's virtual machines need a PC with an Intel or AMD (x64) processor.";
        return V;
    }
    // Missing flags refuse the PC only when no hypervisor runs, since a running one can hide them
    // from Windows. With one present, the worst outcome is the nested virtualization concern
    // below.
    if (!F.HypervisorPresent && !F.Vmx && !F.Svm) {
        V.Refused = true;
        V.ExitCode = EXIT_PLATFORM_UNSUPPORTED;
        V.Refusal = L"This PC's processor has no hardware virtualization (Intel VT-x or AMD-V). Corvel's virtual "
                    L"machines need a processor that has it.";
        return V;
    }
    // One of the flags is set here, or the check above would have returned: the processor is able
    // and only the firmware setting is missing.
    if (!F.HypervisorPresent && !F.FirmwareEnabled)
        V.Concerns.push_back(L"Hardware virtualization (" + FirmwareSetting(F) +
                             L") is switched off in this PC's firmware. Corvel's virtual machines cannot start until "
                             L"it is switched on in the PC's UEFI/BIOS settings.");
    if (InsideAVirtualMachine && !F.Vmx && !F.Svm)
        V.Concerns.push_back(L"Windows runs inside a virtual machine (" + F.HypervisorVendor +
                             L") that gives it no hardware virtualization of its own. Corvel's virtual machines "
                             L"cannot start until nested virtualization is switched on for this virtual machine.");
    // A zero on either side means unknown and skips the check. If the machines need 4 GiB, the
    // limit is 6 GiB: a PC with exactly 6 passes, and one just short of it reads "5.9 GiB",
    // because MemoryText rounds down.
    if (F.MachinesMemoryBytes && F.MemoryBytes && F.MemoryBytes < F.MachinesMemoryBytes + WINDOWS_MEMORY)
        V.Concerns.push_back(L"This PC has " + MemoryText(F.MemoryBytes) +
                             L" of memory. Corvel's virtual machines "
                             L"need " +
                             MemoryText(F.MachinesMemoryBytes) + L", and Windows about " + MemoryText(WINDOWS_MEMORY) +
                             L" beside them: " + MemoryText(F.MachinesMemoryBytes + WINDOWS_MEMORY) + L" in all.");
    if (F.MachinesProcessors && F.Processors && F.Processors < F.MachinesProcessors)
        V.Concerns.push_back(L"This PC has " + Processors(F.Processors) + L". One of Corvel's virtual machines needs " +
                             Processors(F.MachinesProcessors) + L".");
    if (WindowsHypervisor)
        V.HyperVPageLine = L"Windows' own hypervisor is on: VirtualBox will run Corvel slowly or not at all. \"Disable "
                           L"Hyper-V\" turns it off after a restart.";
    // Set whether or not a hypervisor runs now. When both facts hold, the firmware lock is the one
    // named, as in the summary.
    if (F.DeviceGuardLocked || F.DeviceGuardByPolicy)
        V.PolicyLock =
            std::wstring(L"Memory Integrity or virtualization-based security is ") +
            (F.DeviceGuardLocked ? L"locked by this PC's firmware (UEFI lock)" : L"set by your organisation's policy") +
            L": it is the organisation's setting, and \"Disable Hyper-V\" will not hold.";
    return V;
}

std::wstring ReadinessQuestion(const TReadinessVerdict& Verdict)
{
    // A blank line follows each concern; with no concerns the question stands alone.
    std::wstring Text;
    for (const auto& Concern : Verdict.Concerns)
        Text += Concern + L"\r\n\r\n";
    return Text + L"Install Corvel anyway?";
}

} // namespace CorvelInstaller
