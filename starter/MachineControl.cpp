/*
 * Starts and stops the two machines through VBoxManage and turns its answers into captions, advice
 * and failure texts. Nothing here launches a program or shows a window itself: RunAction is given
 * a Run function, and StopMachines a TStopWatch that also brings the clock, the sleep and the
 * question to the user. Both take their commands from ActionArguments, judge them with
 * CountsAsDone and put the first failure into a TActionResult worded by FailureMessage. The other
 * functions only read text handed to them, and no state is kept between calls.
 */
#include "MachineControl.h"

#include "ApplianceRoom.h"
#include "MachineList.h"
#include "SetUpOffer.h"
#include "ProductFacts.h"
#include "TextConv.h"

#include <algorithm>
#include <cwctype>

namespace CorvelStarter {

using namespace CorvelFacts;

namespace {

constexpr std::size_t SHOWN_LINES = 6;

// Keeps the first six lines that hold more than blanks; blank ones are dropped and do not count.
// "a", an empty line and "b" become "a" and "b" joined by one CR LF, whether or not the input
// lines ended in CR.
std::wstring FirstLines(const std::wstring& Output)
{
    std::wstring Shown;
    std::size_t Lines = 0;
    for (std::wstring& Line : CorvelUtils::SplitText(Output, L'\n')) {
        if (Lines == SHOWN_LINES)
            break;
        if (!Line.empty() && Line.back() == L'\r')
            Line.pop_back();
        if (Line.find_first_not_of(L" \t") == std::wstring::npos)
            continue;
        Shown += (Lines++ ? L"\r\n" : L"") + Line;
    }
    return Shown;
}

} // namespace

// Workstation first, gateway second. RunAction and StopMachines pair these entries by index with
// their own Machines arrays, so the order must be the same in all three places.
std::vector<std::wstring> ActionArguments(TMachineAction Action)
{
    const auto For = Action == TMachineAction::Start ? &CorvelUtils::StartVmArguments : &CorvelUtils::ShutdownArguments;
    return {For(WORKSTATION_MACHINE), For(GATEWAY_MACHINE)};
}

bool CountsAsDone(const TCommandOutcome& Outcome) { return Outcome.Started && Outcome.ExitCode == 0; }

// The first group that matches wins, so the order of the tests matters: output with both
// VERR_SVM_DISABLED and VERR_NO_MEMORY gives FirmwareOff. The codes are found anywhere in the
// text, whatever language surrounds them.
TStartTrouble StartTroubleFrom(const std::wstring& Output)
{
    const auto Says = [&Output](std::initializer_list<const wchar_t*> Codes) {
        return std::any_of(Codes.begin(), Codes.end(),
                           [&](const wchar_t* Code) { return Output.find(Code) != std::wstring::npos; });
    };
    if (Says({L"VBOX_E_PLATFORM_ARCH_NOT_SUPPORTED"}))
        return TStartTrouble::ArmPc;
    if (Says({L"VERR_VMX_MSR_ALL_VMX_DISABLED", L"VERR_VMX_MSR_VMX_DISABLED", L"VERR_SVM_DISABLED"}))
        return TStartTrouble::FirmwareOff;
    if (Says({L"VERR_VMX_NO_VMX", L"VERR_SVM_NO_SVM"}))
        return TStartTrouble::NoVirtualization;
    if (Says({L"VERR_VMX_IN_VMX_ROOT_MODE", L"VERR_SVM_IN_USE", L"VERR_NEM_INIT_FAILED", L"VERR_NEM_VM_CREATE_FAILED"}))
        return TStartTrouble::HeldByHypervisor;
    // VERR_SUP_ is a prefix here and matches every code that begins with it.
    if (Says({L"VERR_VM_DRIVER_NOT_INSTALLED", L"VERR_VM_DRIVER_NOT_ACCESSIBLE", L"VERR_VM_DRIVER_OPEN_ERROR",
              L"VERR_SUP_"}))
        return TStartTrouble::DriverMissing;
    if (Says({L"VERR_NO_MEMORY", L"VERR_NO_PHYS_MEMORY", L"NS_ERROR_OUT_OF_MEMORY"}))
        return TStartTrouble::NoMemory;
    if (Says({L"VBOX_E_OBJECT_NOT_FOUND"}))
        return TStartTrouble::MachineMissing;
    return TStartTrouble::Other;
}

// Other gives an empty string, which FailureMessage takes as no advice to add. MemoryBytes matters
// only for NoMemory, and without it the sentence on the machines' need is left out.
std::wstring StartAdvice(TStartTrouble Trouble, std::optional<std::uint64_t> MemoryBytes)
{
    switch (Trouble) {
    case TStartTrouble::FirmwareOff:
        return L"Hardware virtualization is switched off in this PC's firmware. Switch it on in the PC's UEFI/BIOS "
               L"settings (on Intel processors it is called Intel Virtualization Technology, VT-x; on AMD processors "
               L"SVM Mode, AMD-V), then start Corvel again.";
    case TStartTrouble::NoVirtualization:
        return L"VirtualBox finds no hardware virtualization (VT-x or AMD-V) in this PC's processor. If the PC's "
               L"UEFI/BIOS settings offer it (Intel VT-x, or AMD-V/SVM), switch it on there; a processor without it "
               L"cannot run Corvel's machines.";
    case TStartTrouble::HeldByHypervisor:
        return L"Windows' own hypervisor (Hyper-V, WSL 2 or Memory Integrity) holds the processor's virtualization, "
               L"so VirtualBox cannot use it. Run the Corvel installer again and choose \"Disable Hyper-V\", then "
               L"restart the PC.";
    case TStartTrouble::ArmPc:
        return L"This PC's processor cannot run Corvel's machines: they need a PC with an Intel or AMD (x64) "
               L"processor.";
    case TStartTrouble::DriverMissing:
        return L"VirtualBox's driver is not running. Restart the PC and start Corvel again; if that does not help, "
               L"run the Corvel installer again to repair VirtualBox.";
    case TStartTrouble::NoMemory:
        return L"There is not enough free memory to start Corvel. Close other programs, then start Corvel again." +
               (MemoryBytes ? L" Corvel's machines need " + CorvelUtils::SizeText(*MemoryBytes) + L"." : L"");
    case TStartTrouble::MachineMissing:
        return NotSetUpHereText(L"you");
    case TStartTrouble::Other:
        break;
    }
    return L"";
}

std::optional<std::uint64_t> MachineMemoryFrom(const std::wstring& MachineReadable)
{
    for (std::wstring Line : CorvelUtils::SplitText(MachineReadable, L'\n')) {
        if (!Line.empty() && Line.back() == L'\r')
            Line.pop_back();
        // "memory=" is 7 characters, so a line of 8 to 14 carries one to seven more, few enough
        // that neither the sum nor the shift below can overflow 64 bits. Other lengths are passed
        // over.
        if (Line.rfind(L"memory=", 0) != 0 || Line.size() == 7 || Line.size() > 14)
            continue;
        std::uint64_t MiB = 0;
        for (std::size_t I = 7; I < Line.size(); ++I) {
            if (!std::iswdigit(Line[I]))
                return std::nullopt;
            MiB = MiB * 10 + static_cast<std::uint64_t>(Line[I] - L'0');
        }
        // The setting is in MiB: memory=2048 gives 2048 << 20 = 2,147,483,648 bytes.
        return MiB << 20;
    }
    return std::nullopt;
}

std::wstring FailureMessage(TMachineAction Action, const TCommandOutcome& Outcome,
                            std::optional<std::uint64_t> MemoryBytes)
{
    std::wstring Text =
        Action == TMachineAction::Start ? L"Corvel could not be started." : L"Corvel could not be stopped.";
    // Advice is looked for only when VBoxManage ran; otherwise Output does not come from
    // VirtualBox and has no codes to go by.
    if (Action == TMachineAction::Start && Outcome.Started)
        if (const std::wstring Advice = StartAdvice(StartTroubleFrom(Outcome.Output), MemoryBytes); !Advice.empty())
            Text += L"\r\n\r\n" + Advice;
    // VirtualBox's own message stays below the advice, for whoever helps.
    const std::wstring Said = FirstLines(Outcome.Output);
    // When the command never started, Output tells why, so it is shown without being attributed to
    // VBoxManage.
    if (!Said.empty())
        Text += (Outcome.Started ? L"\r\n\r\nVBoxManage says:\r\n" : L"\r\n\r\n") + Said;
    return Text;
}

std::wstring LogFolderFrom(const std::wstring& MachineReadable)
{
    const std::wstring Key = L"LogFldr=\"";
    for (std::wstring Line : CorvelUtils::SplitText(MachineReadable, L'\n')) {
        if (!Line.empty() && Line.back() == L'\r')
            Line.pop_back();
        // The key ends with the opening quote and is 9 characters long; a line longer than that
        // has its closing quote as a separate character. LogFldr="C:\Logs" is 17 characters, so 17
        // - 9 - 1 = 7 are taken: C:\Logs.
        if (Line.rfind(Key, 0) == 0 && Line.size() > Key.size() && Line.back() == L'"')
            return Line.substr(Key.size(), Line.size() - Key.size() - 1);
    }
    return L"";
}

// Either phrase is enough. The match is exact, so a log with neither of them, an empty one
// included, reads as not slow.
bool ShowsSlowMode(const std::string& VBoxLog)
{
    return VBoxLog.find("Attempting fall back to NEM") != std::string::npos ||
           VBoxLog.find("Snail execution mode is active") != std::string::npos;
}

// Flags are the bits Windows passes with its end-of-session messages. The close for an update is
// tested first, so 0x80000001 gives CloseForUpdate, 0x80000000 SignOut and 0 ShutDown.
TSessionEnd SessionEndOf(std::uint32_t Flags)
{
    constexpr std::uint32_t CLOSE_APP = 0x00000001, LOG_OFF = 0x80000000;
    if (Flags & CLOSE_APP)
        return TSessionEnd::CloseForUpdate;
    return Flags & LOG_OFF ? TSessionEnd::SignOut : TSessionEnd::ShutDown;
}

bool RefusedAsAlreadyRunning(const TCommandOutcome& Outcome)
{
    // VirtualBox words its refusal in the person's language; its code is the same everywhere.
    return Outcome.Started && Outcome.ExitCode != 0 &&
           Outcome.Output.find(L"VBOX_E_INVALID_OBJECT_STATE") != std::wstring::npos;
}

// Runs the commands one after the other through Run, waiting for each. A failed Start ends the
// loop, while a failed Stop still goes on to the gateway.
TActionResult RunAction(TMachineAction Action, const std::function<TCommandOutcome(const std::wstring&)>& Run)
{
    TActionResult Result;
    const std::wstring Machines[] = {WORKSTATION_MACHINE, GATEWAY_MACHINE};
    const std::vector<std::wstring> Commands = ActionArguments(Action);
    for (std::size_t I = 0; I < Commands.size(); ++I) {
        const TCommandOutcome Outcome = Run(Commands[I]);
        if (CountsAsDone(Outcome))
            continue;
        // A machine started outside the starter since the last poll: running is what was wanted,
        // once VirtualBox's own list confirms it.
        if (Action == TMachineAction::Start && RefusedAsAlreadyRunning(Outcome) &&
            CorvelUtils::ListsMachine(Run(LIST_RUNNING_ARGUMENTS).Output, Machines[I]))
            continue;
        // Done still true means no failure has been recorded yet; a later one does not replace the
        // first one's message.
        if (Result.Done) {
            // Not memory enough: how much the machines need, as their settings say.
            std::optional<std::uint64_t> Memory;
            // The extra queries are made only for a lack of memory. The sizes of both machines are
            // added up; one that cannot be read is left out, and with neither readable Memory
            // stays empty. 2048 MiB and 512 MiB give 2,684,354,560 bytes.
            if (Action == TMachineAction::Start && StartTroubleFrom(Outcome.Output) == TStartTrouble::NoMemory)
                for (const std::wstring& Machine : Machines)
                    if (const auto Bytes = MachineMemoryFrom(Run(CorvelUtils::MachineInfoArguments(Machine)).Output))
                        Memory = Memory.value_or(0) + *Bytes;
            Result = {false, FailureMessage(Action, Outcome, Memory)};
        }
        // The gateway is not started without its workstation.
        if (Action == TMachineAction::Start)
            break;
    }
    return Result;
}

std::wstring NotShutDownQuestion(const std::wstring& Machine)
{
    return Machine + L" has not shut down. Turn it off now? Work not saved in it is lost.\r\n\r\nNo waits for it a "
                     L"while longer.";
}

// Takes the machines in turn: skips one that is already off, asks a running one to shut down, then
// polls VirtualBox's list until it is gone or the user agrees to turn it off. It blocks for as
// long as that takes, so it must not run on the window's thread.
TActionResult StopMachines(const TStopWatch& W)
{
    TActionResult Result;
    // Keeps the first failure only, as RunAction does.
    auto Fail = [&](const TCommandOutcome& Outcome) {
        if (Result.Done)
            Result = {false, FailureMessage(TMachineAction::Stop, Outcome)};
    };
    // Whether VirtualBox lists Machine as running; a list it cannot give counts as running, so
    // that nothing is taken for off that may not be.
    auto RunningNow = [&](const std::wstring& Machine, TCommandOutcome* Listed = nullptr) {
        const TCommandOutcome Outcome = W.Run(LIST_RUNNING_ARGUMENTS);
        if (Listed)
            *Listed = Outcome;
        return !(Outcome.Started && Outcome.ExitCode == 0) || CorvelUtils::ListsMachine(Outcome.Output, Machine);
    };
    const std::vector<std::wstring> Requests = ActionArguments(TMachineAction::Stop);
    const std::wstring Machines[] = {WORKSTATION_MACHINE, GATEWAY_MACHINE};
    for (std::size_t I = 0; I < Requests.size(); ++I) {
        const std::wstring& Machine = Machines[I];
        // A machine that is off needs no request, which VirtualBox would refuse.
        if (!RunningNow(Machine))
            continue;
        if (const TCommandOutcome Asked = W.Run(Requests[I]); !CountsAsDone(Asked)) {
            // A machine that went off meanwhile is refused in the person's language: off is
            // what was wanted, whatever VirtualBox said. One that still runs is a failure, and
            // the gateway stays up while the workstation that needs it runs.
            if (RunningNow(Machine)) {
                Fail(Asked);
                break;
            }
            continue;
        }
        // An accepted request only asks the guest to shut down, so the list has to show when it is
        // off. The list is read before the clock: a machine that goes off just at the deadline
        // ends the wait without a question.
        for (unsigned long long Until = W.Now() + W.WaitMs;;) {
            W.Sleep(STOP_POLL_MS);
            if (!RunningNow(Machine))
                break;
            if (W.Now() < Until)
                continue;
            if (!W.TurnOffNow(Machine)) {
                // The new deadline counts from the answer, not from the old deadline, so the time
                // the question stood open is not taken from the wait. With WaitMs at 60,000 and a
                // No at 75,000, the next question comes at 135,000 or later.
                Until = W.Now() + W.WaitMs;
                continue;
            }
            // Off just before the yes, it is refused: off is what was wanted.
            if (const TCommandOutcome Off = W.Run(CorvelUtils::PowerOffArguments(Machine));
                !CountsAsDone(Off) && RunningNow(Machine))
                Fail(Off);
            break;
        }
    }
    return Result;
}

// The caption names what the next press will do, so it is the opposite of the action just done.
std::wstring CaptionAfter(TMachineAction Action)
{
    return Action == TMachineAction::Start ? STOP_CAPTION : START_CAPTION;
}

// One listed machine is enough for the stop caption, so a half-started pair can still be stopped
// from the button.
std::wstring CaptionForRunningList(const std::wstring& RunningList)
{
    return CorvelUtils::ListsCorvelMachine(RunningList) ? STOP_CAPTION : START_CAPTION;
}

std::wstring MachineStateFrom(const std::wstring& MachineReadable)
{
    for (std::wstring Line : CorvelUtils::SplitText(MachineReadable, L'\n')) {
        if (!Line.empty() && Line.back() == L'\r')
            Line.pop_back();
        const std::wstring Key = L"VMState=\"";
        // Same cut as in LogFolderFrom: VMState="saved" gives saved. A missing line and an empty
        // value both give an empty string, for which StateTextFor has no text.
        if (Line.rfind(Key, 0) == 0 && Line.size() > Key.size() && Line.back() == L'"')
            return Line.substr(Key.size(), Line.size() - Key.size() - 1);
    }
    return L"";
}

// States are compared whole. {saved, aborted} gives ABORTED_TEXT in either order, {saved,
// poweroff} gives PAUSED_TEXT, and an empty list or one with neither state gives an empty string.
std::wstring StateTextFor(const std::vector<std::wstring>& States)
{
    const auto Any = [&States](const wchar_t* State) {
        return std::find(States.begin(), States.end(), State) != States.end();
    };
    // A machine that crashed needs saying more than one that waits to be resumed.
    if (Any(L"aborted"))
        return ABORTED_TEXT;
    if (Any(L"saved"))
        return PAUSED_TEXT;
    return L"";
}

} // namespace CorvelStarter
