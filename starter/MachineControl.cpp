#include "MachineControl.h"

#include "MachineList.h"
#include "ProductFacts.h"
#include "TextConv.h"

#include <algorithm>
#include <cwctype>

namespace CorvelStarter {

using namespace CorvelFacts;

namespace {

constexpr std::size_t SHOWN_LINES = 6;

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

std::vector<std::wstring> ActionArguments(TMachineAction Action)
{
    const auto For = Action == TMachineAction::Start ? &CorvelUtils::StartVmArguments : &CorvelUtils::ShutdownArguments;
    return {For(WORKSTATION_MACHINE), For(GATEWAY_MACHINE)};
}

bool CountsAsDone(const TCommandOutcome& Outcome) { return Outcome.Started && Outcome.ExitCode == 0; }

bool ShowsVirtualizationUnavailable(const std::wstring& Output)
{
    for (const wchar_t* Mark : {L"VT-x", L"AMD-V", L"Hyper-V", L"VERR_VMX_", L"VERR_SVM_", L"VERR_NEM_"})
        if (Output.find(Mark) != std::wstring::npos)
            return true;
    return false;
}

std::wstring FailureMessage(TMachineAction Action, const TCommandOutcome& Outcome)
{
    std::wstring Text =
        Action == TMachineAction::Start ? L"Corvel could not be started." : L"Corvel could not be stopped.";
    const std::wstring Said = FirstLines(Outcome.Output);
    if (!Said.empty())
        Text += (Outcome.Started ? L"\r\n\r\nVBoxManage says:\r\n" : L"\r\n\r\n") + Said;
    if (Action == TMachineAction::Start && ShowsVirtualizationUnavailable(Outcome.Output))
        Text += L"\r\n\r\nHardware virtualization is not available to VirtualBox. Run the Corvel installer again and "
                L"choose \"Disable Hyper-V\", or enable virtualization (VT-x or AMD-V) in your computer's firmware "
                L"settings.";
    return Text;
}

bool RefusedAsAlreadyRunning(const TCommandOutcome& Outcome)
{
    // VirtualBox words its refusal in the person's language; its code is the same everywhere.
    return Outcome.Started && Outcome.ExitCode != 0 &&
           Outcome.Output.find(L"VBOX_E_INVALID_OBJECT_STATE") != std::wstring::npos;
}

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
        if (Result.Done)
            Result = {false, FailureMessage(Action, Outcome)};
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

TActionResult StopMachines(const TStopWatch& W)
{
    TActionResult Result;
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
        for (unsigned long long Until = W.Now() + W.WaitMs;;) {
            W.Sleep(STOP_POLL_MS);
            if (!RunningNow(Machine))
                break;
            if (W.Now() < Until)
                continue;
            if (!W.TurnOffNow(Machine)) {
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

std::wstring CaptionAfter(TMachineAction Action)
{
    return Action == TMachineAction::Start ? STOP_CAPTION : START_CAPTION;
}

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
        if (Line.rfind(Key, 0) == 0 && Line.size() > Key.size() && Line.back() == L'"')
            return Line.substr(Key.size(), Line.size() - Key.size() - 1);
    }
    return L"";
}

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
