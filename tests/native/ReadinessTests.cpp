// Whether this PC can run Corvel's machines, from the facts the installer gathers at start-up.
#include "Readiness.h"
#include "VirtualBoxVersion.h"

#include "ApplianceRoom.h"
#include "InstallerFile.h"
#include "TextConv.h"

#include <gtest/gtest.h>

#include <functional>

using namespace CorvelInstaller;

namespace {

// 64 bits wide, since sizes such as 16 * GiB do not fit in 32.
constexpr std::uint64_t GiB = 1ull << 30;

// A laptop that can: x64, Intel VT-x on in the firmware, no hypervisor, 16 GiB, 8 processors,
// for machines that need 2.5 GiB and 2 processors.
TReadinessFacts Laptop()
{
    // Facts not set here keep their defaults, and the tests rely on what those mean: an x64
    // processor, no AMD-V bit, no hypervisor and no Device Guard lock or policy.
    TReadinessFacts F;
    F.CpuVendor = L"GenuineIntel";
    F.Vmx = true;
    F.FirmwareEnabled = true;
    F.MemoryBytes = 16 * GiB;
    F.Processors = 8;
    // Multiplied before it is divided: 5 / 2 alone would be 2 in whole numbers, and the machines
    // would need 2 GiB instead of 2.5.
    F.MachinesMemoryBytes = 5 * GiB / 2;
    F.MachinesProcessors = 2;
    return F;
}

} // namespace

// Each row: the facts changed from the laptop's, and what the installer does: refuses (1633), asks
// (the wizard; unattended runs log each concern as a warning), says something on the Hyper-V page.
TEST(Readiness, TheVerdictFromThePCsFacts)
{
    // The messages are compared whole, so a change to the installer's wording has to be made here
    // too.
    const std::wstring ArmRefusal = L"This PC has an Arm processor. Corvel's virtual machines need a PC with an Intel "
                                    L"or AMD (x64) processor.";
    const std::wstring NoVirtualization = L"This PC's processor has no hardware virtualization (Intel VT-x or AMD-V). "
                                          L"Corvel's virtual machines need a processor that has it.";
    // Expected as a concern and not as a refusal: the user can switch it on in the firmware and
    // need not change the PC.
    const std::wstring IntelOff = L"Hardware virtualization (Intel VT-x) is switched off in this PC's firmware. "
                                  L"Corvel's virtual machines cannot start until it is switched on in the PC's "
                                  L"UEFI/BIOS settings.";
    const std::wstring AmdOff = L"Hardware virtualization (AMD-V/SVM) is switched off in this PC's firmware. Corvel's "
                                L"virtual machines cannot start until it is switched on in the PC's UEFI/BIOS "
                                L"settings.";
    // The name in brackets is the hypervisor's vendor as the facts give it, so this text fits only
    // the row that sets KVMKVMKVM.
    const std::wstring Nested = L"Windows runs inside a virtual machine (KVMKVMKVM) that gives it no hardware "
                                L"virtualization of its own. Corvel's virtual machines cannot start until nested "
                                L"virtualization is switched on for this virtual machine.";
    const std::wstring PageLine = L"Windows' own hypervisor is on: VirtualBox will run Corvel slowly or not at all. "
                                  L"\"Disable Hyper-V\" turns it off after a restart.";
    // Goes into PolicyLock and comes in addition to the page line, which stays the same whether
    // the setting is locked or not.
    const std::wstring Locked =
        L"Memory Integrity or virtualization-based security is locked by this PC's firmware "
        L"(UEFI lock): it is the organisation's setting, and \"Disable Hyper-V\" will not hold.";
    const std::wstring ByPolicy = L"Memory Integrity or virtualization-based security is set by your organisation's "
                                  L"policy: it is the organisation's setting, and \"Disable Hyper-V\" will not hold.";
    struct TCase {
        const char* Name;
        // Changes a fresh copy of the laptop's facts, so a row names only what differs from a PC
        // that passes.
        std::function<void(TReadinessFacts&)> Change;
        // Empty means not refused; the expected Refused flag and the exit code, 0 or 1633, are
        // both worked out from it.
        std::wstring Refusal;
        // Compared in order, so the sequence in which the verdict lists its concerns is part of
        // what is tested.
        std::vector<std::wstring> Concerns;
        std::wstring PageLine, Lock;
    };
    // The memory rows turn on one sum: 2.5 GiB for the machines and 2 GiB for Windows make 4.5
    // GiB. 4 GiB raises the concern, while 9 * GiB / 2 is exactly 4.5 and passes, so the limit
    // itself counts as enough. In the processor row, 1 is below the 2 that one machine needs.
    const TCase Cases[] = {
        {"a laptop that can", [](auto&) {}, L"", {}, L"", L""},
        {"an Arm PC (its x64 emulation says x64 to older calls)",
         [](auto& F) { F.Architecture = TPcArchitecture::Arm64; },
         ArmRefusal,
         {},
         L"",
         L""},
        {"an Arm PC with Windows' hypervisor",
         [](auto& F) {
             // The processor type is decided before the rest: with Windows' hypervisor on as well,
             // the refusal stands alone and the Hyper-V page gets no line.
             F.Architecture = TPcArchitecture::Arm64;
             F.HypervisorPresent = true;
             F.HypervisorVendor = L"Microsoft Hv";
         },
         ArmRefusal,
         {},
         L"",
         L""},
        {"no VT-x or AMD-V in the processor",
         [](auto& F) {
             // Svm is false by default, so neither kind of virtualization is left. The firmware
             // flag is off as well, yet no concern about the firmware joins the refusal.
             F.Vmx = false;
             F.FirmwareEnabled = false;
         },
         NoVirtualization,
         {},
         L"",
         L""},
        {"VT-x off in the firmware", [](auto& F) { F.FirmwareEnabled = false; }, L"", {IntelOff}, L"", L""},
        {"AMD-V off in the firmware",
         [](auto& F) {
             // With the AMD vendor and the Svm bit the same firmware problem must be told in AMD's
             // terms, as the setting has another name there.
             F.CpuVendor = L"AuthenticAMD";
             F.Vmx = false;
             F.Svm = true;
             F.FirmwareEnabled = false;
         },
         L"",
         {AmdOff},
         L"",
         L""},
        // With a hypervisor running, the processor's own bits and the firmware flag say nothing.
        {"Windows' hypervisor hides VT-x",
         [](auto& F) {
             // Without the hypervisor these same bits would be the refusal of the row for no VT-x
             // or AMD-V. With it they prove nothing, so the PC passes and only the page line
             // appears.
             F.HypervisorPresent = true;
             F.HypervisorVendor = L"Microsoft Hv";
             F.Vmx = false;
             F.FirmwareEnabled = false;
         },
         L"",
         {},
         PageLine,
         L""},
        {"Windows' hypervisor, Memory Integrity locked",
         [](auto& F) {
             F.HypervisorPresent = true;
             F.HypervisorVendor = L"Microsoft Hv";
             // Vmx and the firmware flag stay on from the laptop; the page line appears all the
             // same, because it depends on the hypervisor and not on them.
             F.DeviceGuardLocked = true;
         },
         L"",
         {},
         PageLine,
         Locked},
        {"Windows' hypervisor, set by policy",
         [](auto& F) {
             F.HypervisorPresent = true;
             F.HypervisorVendor = L"Microsoft Hv";
             // Differs from the locked row in this one flag, which selects the text about the
             // organisation's policy.
             F.DeviceGuardByPolicy = true;
         },
         L"",
         {},
         PageLine,
         ByPolicy},
        {"inside a virtual machine without nested virtualization",
         [](auto& F) {
             // The same facts as in the row where Windows' hypervisor hides VT-x, except for the
             // vendor. A foreign vendor means that Windows is itself the guest, so here the
             // missing VT-x bit does count and becomes a concern.
             F.HypervisorPresent = true;
             F.HypervisorVendor = L"KVMKVMKVM";
             F.Vmx = false;
             F.FirmwareEnabled = false;
         },
         L"",
         {Nested},
         L"",
         L""},
        {"inside a virtual machine with nested virtualization",
         [](auto& F) {
             // Vmx stays true from the laptop, which shows that the outer hypervisor passes
             // virtualization on. The firmware flag is off and must be ignored.
             F.HypervisorPresent = true;
             F.HypervisorVendor = L"VMwareVMware";
             F.FirmwareEnabled = false;
         },
         L"",
         {},
         L"",
         L""},
        {"too little memory",
         [](auto& F) { F.MemoryBytes = 4 * GiB; },
         L"",
         {L"This PC has 4 GiB of memory. Corvel's virtual machines need 2.5 GiB, and Windows about 2 GiB beside "
          L"them: 4.5 GiB in all."},
         L"",
         L""},
        {"just enough memory", [](auto& F) { F.MemoryBytes = 9 * GiB / 2; }, L"", {}, L"", L""},
        {"too few processors",
         [](auto& F) { F.Processors = 1; },
         L"",
         {L"This PC has 1 processor. One of Corvel's virtual machines needs 2 processors."},
         L"",
         L""},
        {"nothing recorded of the machines",
         [](auto& F) {
             // Zero stands for not recorded, and the comparison is skipped. 1 GiB and 1 processor
             // would otherwise raise both concerns, since Windows' own 2 GiB is more than this PC
             // has.
             F.MachinesMemoryBytes = 0;
             F.MachinesProcessors = 0;
             F.MemoryBytes = 1 * GiB;
             F.Processors = 1;
         },
         L"",
         {},
         L"",
         L""},
        {"firmware off and too little memory, both asked at once",
         [](auto& F) {
             // Neither concern may hide the other: both come back from one call, the firmware
             // first and the memory second.
             F.FirmwareEnabled = false;
             F.MemoryBytes = 3 * GiB;
         },
         L"",
         {IntelOff, L"This PC has 3 GiB of memory. Corvel's virtual machines need 2.5 GiB, and Windows about 2 GiB "
                    L"beside them: 4.5 GiB in all."},
         L"",
         L""},
    };
    for (const auto& C : Cases) {
        TReadinessFacts F = Laptop();
        C.Change(F);
        // The verdict is worked out from the facts alone, so the rows give the same result on
        // whatever PC runs the tests.
        const TReadinessVerdict V = JudgeReadiness(F);
        EXPECT_EQ(V.Refused, !C.Refusal.empty()) << C.Name;
        EXPECT_EQ(V.Refusal, C.Refusal) << C.Name;
        EXPECT_EQ(V.ExitCode, C.Refusal.empty() ? 0 : 1633) << C.Name;
        EXPECT_EQ(V.Concerns, C.Concerns) << C.Name;
        EXPECT_EQ(V.HyperVPageLine, C.PageLine) << C.Name;
        EXPECT_EQ(V.PolicyLock, C.Lock) << C.Name;
        // Searching backwards from position 0 can match only at the start. The summary is expected
        // for refused PCs too, so the log tells what was judged.
        EXPECT_EQ(V.Summary.rfind(L"Info: this PC: ", 0), 0u) << C.Name;
    }
}

// One line sums the PC up for a support person.
TEST(Readiness, TheSummaryLine)
{
    // The same facts are changed step by step, and each expected line includes the changes made
    // before it.
    TReadinessFacts F = Laptop();
    EXPECT_EQ(JudgeReadiness(F).Summary,
              L"Info: this PC: x64, 8 processors, 16 GiB; hardware virtualization on; no hypervisor running");
    F.FirmwareEnabled = false;
    EXPECT_EQ(JudgeReadiness(F).Summary,
              L"Info: this PC: x64, 8 processors, 16 GiB; hardware virtualization off in the firmware; no hypervisor "
              L"running");
    // Once a hypervisor runs, the part on the firmware disappears from the line, although
    // FirmwareEnabled is still false from the step before.
    F.HypervisorPresent = true;
    F.HypervisorVendor = L"KVMKVMKVM";
    F.Vmx = false;
    // 3 * GiB / 2 is 1.5 GiB, and five times that is 7.5 GiB. It is there to show a fraction,
    // where 16 GiB is written without one.
    F.MemoryBytes = 3 * GiB / 2 * 5; // 7.5 GiB
    EXPECT_EQ(JudgeReadiness(F).Summary, L"Info: this PC: x64, 8 processors, 7.5 GiB; Windows runs inside a virtual "
                                         L"machine (KVMKVMKVM), without nested virtualization");
    // Vmx is still off here, but under Windows' own hypervisor the line says nothing of missing
    // virtualization.
    F.HypervisorVendor = L"Microsoft Hv";
    F.DeviceGuardByPolicy = true;
    EXPECT_EQ(JudgeReadiness(F).Summary,
              L"Info: this PC: x64, 8 processors, 7.5 GiB; Windows' own hypervisor running (Microsoft Hv); Memory "
              L"Integrity or virtualization-based security set by the organisation's policy");
    TReadinessVerdict V;
    // Filled in by hand, because the question depends only on the list of concerns. A blank line
    // separates them from each other and from the closing question.
    V.Concerns = {L"One.", L"Two."};
    EXPECT_EQ(ReadinessQuestion(V), L"One.\r\n\r\nTwo.\r\n\r\nInstall Corvel anyway?");
}

// The build reads what the machines need from the appliance's own descriptor and records it with
// the appliance's size and SHA-256.
TEST(Readiness, WhatTheMachinesNeedFromTheDescriptor)
{
    // Wraps hardware items in one machine, with just as much of the descriptor as the reader
    // needs.
    const auto System = [](const std::string& Items) {
        return "<VirtualSystem ovf:id=\"m\"><VirtualHardwareSection>" + Items +
               "</VirtualHardwareSection></VirtualSystem>";
    };
    // Resource type 3 marks an item as processors, and type 4 in the next helper marks it as
    // memory; the quantity alone does not tell them apart.
    const auto Cpus = [](const std::string& N) {
        return "<Item><rasd:ResourceType>3</rasd:ResourceType><rasd:VirtualQuantity>" + N +
               "</rasd:VirtualQuantity></Item>";
    };
    // Empty units leave the element out altogether, which is not the same as an empty element. The
    // spaces around the number check that the reader trims it.
    const auto Memory = [](const std::string& N, const std::string& Units) {
        return "<Item>" + (Units.empty() ? "" : "<rasd:AllocationUnits>" + Units + "</rasd:AllocationUnits>") +
               "<rasd:ResourceType>4</rasd:ResourceType><rasd:VirtualQuantity> " + N +
               " </rasd:VirtualQuantity></Item>";
    };
    using CorvelUtils::MachinesNeed;
    using CorvelUtils::TMachinesNeed;
    struct TCase {
        const char* Name;
        std::string Ovf;
        // Empty when the descriptor does not give both figures in a form the reader understands;
        // half an answer is not expected.
        std::optional<TMachinesNeed> Need;
    };
    // For several machines the memory is added up but the processors are not: 512 and 2048 MiB
    // make 2560 MiB, while 1 and 2 processors give 2, the most that a single machine needs.
    // Without units 1024 is taken as megabytes, which is 1 GiB. Units the reader does not know
    // give no answer rather than a wrong size.
    const TCase Cases[] = {
        {"two machines in a collection",
         "<VirtualSystemCollection>" + System(Cpus("1") + Memory("512", "MegaBytes")) +
             System(Cpus("2") + Memory("2048", "byte * 2^20")) + "</VirtualSystemCollection>",
         TMachinesNeed{2560ull << 20, 2}},
        {"memory without units is in megabytes", System(Memory("1024", "") + Cpus("4")), TMachinesNeed{1ull << 30, 4}},
        {"memory in gigabytes", System(Cpus("1") + Memory("3", "byte * 2^30")), TMachinesNeed{3ull << 30, 1}},
        {"no processors", System(Memory("512", "MegaBytes")), std::nullopt},
        {"no memory", System(Cpus("1")), std::nullopt},
        {"a figure that is no number", System(Cpus("two") + Memory("512", "MegaBytes")), std::nullopt},
        {"units it does not know", System(Cpus("1") + Memory("512", "kilobyte")), std::nullopt},
        {"no virtual system", "<Envelope/>", std::nullopt},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(MachinesNeed(C.Ovf), C.Need) << C.Name;
    // Recorded with the appliance, read back; a record without them (or with nonsense) needs nothing.
    const std::string Sha(64, 'a');
    // Written and read by the pair of functions that the build's record goes through, so a key
    // renamed in only one of them fails here.
    const TApplianceRecord R = ReadApplianceRecord(OvaInfoText(1024, Sha, false, 2560ull << 20, 2));
    EXPECT_EQ(R.MachinesMemoryBytes, 2560ull << 20);
    EXPECT_EQ(R.MachinesProcessors, 2u);
    EXPECT_TRUE(R.Problem.empty());
    // Without the two figures the record reads as 0, the value for which the readiness check skips
    // its comparison.
    const TApplianceRecord Old = ReadApplianceRecord(OvaInfoText(1024, Sha));
    EXPECT_EQ(Old.MachinesMemoryBytes, 0u);
    // -5 must not wrap round to a huge unsigned number, as every PC would then have too little
    // memory. Bad figures count as none and do not spoil the rest of the record: Problem stays
    // empty.
    const TApplianceRecord Odd =
        ReadApplianceRecord(OvaInfoText(1024, Sha) + "machines_memory=-5\nmachines_processors=x\n");
    EXPECT_EQ(Odd.MachinesMemoryBytes, 0u);
    EXPECT_EQ(Odd.MachinesProcessors, 0u);
    EXPECT_TRUE(Odd.Problem.empty());
}

// VirtualBox's version as VBoxManage --version prints it, never translated, and what the
// installer does with the VirtualBox it finds: older than the machines need, the carried one is
// installed over it; the same or newer, kept, never downgraded; unreadable, kept as it is.
TEST(VirtualBoxVersion, ReadAndDecided)
{
    using V = TVirtualBoxVersion;
    struct TParse {
        std::wstring Text;
        std::optional<V> Version;
    };
    const TParse Parses[] = {
        {L"7.1.4r165100", V{7, 1, 4}},
        {L"7.1.4r165100\r\n", V{7, 1, 4}},
        {L"  6.1.50r161033", V{6, 1, 50}},
        {L"7.0.20_BETA1r163906", V{7, 0, 20}},
        {L"7.1", V{7, 1, 0}},
        {L"7.1.4", V{7, 1, 4}},
        {L"7", std::nullopt},
        {L"", std::nullopt},
        {L">>>>>>>>", std::nullopt},
        {L"Execute: \"VBoxManage.exe\" --version", std::nullopt},
        {L"7.1.4.5", std::nullopt},
        {L"VBoxManage: error: Failed to create the VirtualBox object!", std::nullopt},
    };
    for (const auto& P : Parses)
        EXPECT_EQ(ParseVirtualBoxVersion(P.Text), P.Version) << CorvelUtils::WideToUtf8(P.Text);

    const V Carried{7, 1, 4};
    struct TCase {
        const char* Name;
        std::wstring Found;
        // Without Carried the build recorded no version. Without Least the limit is 7.1, as the
        // expected lines show.
        std::optional<V> Carried, Least;
        TVirtualBoxAction Action;
        std::wstring Line;
    };
    // The least version decides, not the carried one: 7.1.2 is older than the carried 7.1.4 but is
    // kept while 7.1 is enough, and is replaced once the least is 7.1.3. Without a recorded
    // carried version even 6.1.50 is kept, as the installer cannot tell what it would put over it.
    const TCase Cases[] = {
        {"older than the least", L"6.1.50r161033", Carried, std::nullopt, TVirtualBoxAction::InstallOver,
         L"Info: VirtualBox 6.1.50 is older than 7.1, which Corvel's machines need: the carried VirtualBox 7.1.4 is "
         L"installed over it."},
        {"older than a least set by the build", L"7.1.2r164945", Carried, V{7, 1, 3}, TVirtualBoxAction::InstallOver,
         L"Info: VirtualBox 7.1.2 is older than 7.1.3, which Corvel's machines need: the carried VirtualBox 7.1.4 is "
         L"installed over it."},
        {"between the least and the carried", L"7.1.2r164945", Carried, std::nullopt, TVirtualBoxAction::Keep,
         L"Info: VirtualBox 7.1.2 is installed; Corvel's machines need 7.1 or newer, so it is kept (the installer "
         L"carries 7.1.4)."},
        {"the same", L"7.1.4r165100", Carried, std::nullopt, TVirtualBoxAction::Keep,
         L"Info: VirtualBox 7.1.4 is installed; Corvel's machines need 7.1 or newer, so it is kept (the installer "
         L"carries 7.1.4)."},
        {"newer: never downgraded", L"7.2.0r170000", Carried, std::nullopt, TVirtualBoxAction::Keep,
         L"Info: VirtualBox 7.2.0 is installed; Corvel's machines need 7.1 or newer, so it is kept (the installer "
         L"never installs its older VirtualBox 7.1.4 over a newer one)."},
        {"unreadable output", L"VBoxManage: error: Failed\r\n", Carried, std::nullopt, TVirtualBoxAction::Keep,
         L"Info: the version of the VirtualBox found could not be read (VBoxManage --version said \"VBoxManage: error: "
         L"Failed\"); it is kept as it is."},
        {"no record of the carried version", L"6.1.50r161033", std::nullopt, std::nullopt, TVirtualBoxAction::Keep,
         L"Info: VirtualBox 6.1.50 is installed; the installer does not know the version it carries, so it is kept."},
    };
    for (const auto& C : Cases) {
        // Takes the tool's raw output and not a parsed version, since the log line has to quote
        // output that cannot be read. The line end of that output must not reach the log.
        const TVirtualBoxDecision D = DecideOnVirtualBox(C.Found, C.Carried, C.Least);
        EXPECT_EQ(D.Action, C.Action) << C.Name;
        EXPECT_EQ(D.LogLine, C.Line) << C.Name;
    }
    // The build's record of the carried VirtualBox, read back.
    const TApplianceRecord R =
        ReadApplianceRecord(OvaInfoText(1024, std::string(64, 'a')) + VirtualBoxRecordText("7.1.4", "7.1"));
    // The VirtualBox lines are appended to the appliance's own, and one reader takes both from the
    // same text.
    EXPECT_EQ(R.VirtualBoxVersion, L"7.1.4");
    EXPECT_EQ(R.VirtualBoxLeast, L"7.1");
    // An empty least version writes no line at all, rather than a key with nothing behind it.
    EXPECT_EQ(VirtualBoxRecordText("7.1.4", ""), "virtualbox_version=7.1.4\n");
}

// What the run does with VirtualBox follows from what it found alone: a machine that runs in a
// VirtualBox too old is never stopped for the update.
TEST(VirtualBoxVersion, ThePlanFollowsWhatWasFound)
{
    struct TCase {
        const char* What;
        // TooOld has a meaning only when Found is true, so no row sets it alone.
        bool Found, TooOld;
        // The name of a running machine, empty when none runs.
        std::wstring Running;
        TVirtualBoxPlan Plan;
    };
    // A running machine changes the outcome only where an update is due: the same name gives Keep
    // with a VirtualBox that is new enough and RefuseUpdate with one that is too old.
    const TCase Cases[] = {
        {"none installed", false, false, L"", TVirtualBoxPlan::Install},
        {"new enough", true, false, L"", TVirtualBoxPlan::Keep},
        {"new enough, a machine runs", true, false, L"Corvel-Gateway-Xfce", TVirtualBoxPlan::Keep},
        {"too old", true, true, L"", TVirtualBoxPlan::Update},
        {"too old, a machine runs", true, true, L"Corvel-Gateway-Xfce", TVirtualBoxPlan::RefuseUpdate},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.What);
        EXPECT_EQ(PlanVirtualBox(C.Found, C.TooOld, C.Running), C.Plan);
    }
}
