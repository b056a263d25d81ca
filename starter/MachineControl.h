#pragma once
// Starting and powering off the two machines, and what the button says, decided without
// Windows: the commands in their order, which outcome counts as done, the message for one
// that failed, and the caption for the machines VirtualBox says are running.
#include "VBoxManageCommands.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace CorvelStarter {

inline const std::wstring START_CAPTION = L"Start Corvel";
inline const std::wstring STOP_CAPTION = L"Stop Corvel";

enum class TMachineAction { Start, Stop };

// The arguments after the VBoxManage path, workstation first.
std::vector<std::wstring> ActionArguments(TMachineAction Action);
using CorvelUtils::LIST_RUNNING_ARGUMENTS;

struct TCommandOutcome {
    bool Started = true; // false: VBoxManage could not be started; Output says why
    std::uint32_t ExitCode = 0;
    std::wstring Output; // as VBoxManage printed it, standard error included
};

// Done: exit code 0, or a stop of a machine that was already off.
bool CountsAsDone(TMachineAction Action, const TCommandOutcome& Outcome);

// VBoxManage's words show that hardware virtualization is switched off or held by Hyper-V.
bool ShowsVirtualizationUnavailable(const std::wstring& Output);

// VBoxManage refused a start because the machine is running or held by a session.
bool RefusedAsAlreadyRunning(const TCommandOutcome& Outcome);

// What the user reads when an action failed: what failed, VBoxManage's first lines, and for a
// start that lacks hardware virtualization, what to do about it.
std::wstring FailureMessage(TMachineAction Action, const TCommandOutcome& Outcome);

struct TActionResult {
    bool Done = true;
    std::wstring Message; // for an action that failed
};

// Runs the action's commands in order through Run (given the arguments). A start stops at the
// first machine that does not start; one refused as already running counts as started when
// "list runningvms" then lists it. A stop tries both machines and reports the first failure.
TActionResult RunAction(TMachineAction Action, const std::function<TCommandOutcome(const std::wstring&)>& Run);

// The caption after an action that was done, and for the machines a "list runningvms" shows.
std::wstring CaptionAfter(TMachineAction Action);
std::wstring CaptionForRunningList(const std::wstring& RunningList);

} // namespace CorvelStarter
