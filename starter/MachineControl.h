#pragma once
// Starting and powering off the two machines, and what the button says, decided without
// Windows: the commands in their order, which outcome counts as done, the message for one
// that failed, and the caption for the machines VirtualBox says are running.
#include "VBoxManageCommands.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CorvelStarter {

inline const std::wstring START_CAPTION = L"&Start Corvel";
inline const std::wstring STOP_CAPTION = L"&Stop Corvel";
// While VirtualBox is first asked how Corvel is: the window is there at once, the button waits.
inline const std::wstring CHECKING_CAPTION = L"Checking...";
inline const std::wstring STOPPING_CAPTION = L"Corvel is stopping...";
inline const std::wstring CLOSE_WHILE_RUNNING_QUESTION =
    L"Corvel is still running. Stop it before the starter closes?\r\n\r\nYes stops Corvel (its machines shut down) "
    L"and then closes; No leaves Corvel running; Cancel keeps the starter open.";
inline const std::wstring SAVING_AT_END_TEXT = L"Saving Corvel's machines...";

// What the main window says of machines that are not running: paused (saved: Start resumes them
// where they were, as after the end of a session), or stopped unexpectedly (aborted: after a
// crash or a power loss); nothing when both are simply off or running.
inline const std::wstring PAUSED_TEXT = L"Corvel is paused; Start resumes it.";
// Under the button while Corvel runs through Windows' own hypervisor (VirtualBox's fall-back).
inline const std::wstring SLOW_MODE_TEXT =
    L"Corvel runs in a slower mode because Windows' own hypervisor is on. The Corvel installer's \"Disable "
    L"Hyper-V\" turns it off.";
inline const std::wstring ABORTED_TEXT = L"Corvel was stopped unexpectedly (after a crash or a power loss): what was "
                                         L"not saved in it may be lost. Start starts it again.";
// The state VBoxManage's machine-readable information gives ("saved", "aborted", ...); empty
// when it gives none.
std::wstring MachineStateFrom(const std::wstring& MachineReadable);
std::wstring StateTextFor(const std::vector<std::wstring>& States);

enum class TMachineAction { Start, Stop };

// The arguments after the VBoxManage path, workstation first: the starts, or the requests to
// shut down.
std::vector<std::wstring> ActionArguments(TMachineAction Action);
using CorvelUtils::LIST_RUNNING_ARGUMENTS;

struct TCommandOutcome {
    bool Started = true; // false: VBoxManage could not be started; Output says why
    std::uint32_t ExitCode = 0;
    std::wstring Output; // as VBoxManage printed it, standard error included
};

// Done: VBoxManage started and ended with exit code 0. Whatever else it says is in the person's
// language: a refusal is judged by its code or by what VirtualBox's lists show afterwards.
bool CountsAsDone(const TCommandOutcome& Outcome);

// Why VirtualBox refused a start, from its error codes alone: its words are in the person's
// language, its codes the same in every one, wherever in the message they stand.
enum class TStartTrouble {
    Other,            // a code of no known meaning, or none: VirtualBox's message alone
    FirmwareOff,      // VERR_VMX_MSR_ALL_VMX_DISABLED, VERR_VMX_MSR_VMX_DISABLED, VERR_SVM_DISABLED
    NoVirtualization, // VERR_VMX_NO_VMX, VERR_SVM_NO_SVM (with or without VERR_NEM_NOT_AVAILABLE)
    HeldByHypervisor, // VERR_VMX_IN_VMX_ROOT_MODE, VERR_SVM_IN_USE, VERR_NEM_INIT_FAILED, VERR_NEM_VM_CREATE_FAILED
    ArmPc,            // VBOX_E_PLATFORM_ARCH_NOT_SUPPORTED
    DriverMissing,    // VERR_VM_DRIVER_NOT_INSTALLED, _NOT_ACCESSIBLE, _OPEN_ERROR, a VERR_SUP_ failure
    NoMemory,         // VERR_NO_MEMORY, VERR_NO_PHYS_MEMORY, NS_ERROR_OUT_OF_MEMORY
    MachineMissing,   // VBOX_E_OBJECT_NOT_FOUND
};
TStartTrouble StartTroubleFrom(const std::wstring& Output);
// The plain advice for a refused start; MemoryBytes: what the machines need, when known.
std::wstring StartAdvice(TStartTrouble Trouble, std::optional<std::uint64_t> MemoryBytes = std::nullopt);
// The machine's memory from "showvminfo --machinereadable" ("memory=2048", in MiB); nothing when
// it does not say.
std::optional<std::uint64_t> MachineMemoryFrom(const std::wstring& MachineReadable);

// VBoxManage refused a start because the machine is running or held by a session (its code
// VBOX_E_INVALID_OBJECT_STATE, which VirtualBox never translates).
bool RefusedAsAlreadyRunning(const TCommandOutcome& Outcome);

// What the user reads when an action failed: what failed, for a refused start what to do about
// it (StartAdvice), then VBoxManage's first lines for a support person.
std::wstring FailureMessage(TMachineAction Action, const TCommandOutcome& Outcome,
                            std::optional<std::uint64_t> MemoryBytes = std::nullopt);

// The machine's log folder from "showvminfo --machinereadable" (LogFldr="..."); empty when it
// names none.
std::wstring LogFolderFrom(const std::wstring& MachineReadable);
// Whether a machine's VBox.log says VirtualBox runs it through Windows' hypervisor: "Attempting
// fall back to NEM", or "Snail execution mode is active". VirtualBox writes its log in English.
bool ShowsSlowMode(const std::string& VBoxLog);

// Why Windows asks the starter to end, from WM_QUERYENDSESSION's and WM_ENDSESSION's flags.
enum class TSessionEnd {
    CloseForUpdate, // ENDSESSION_CLOSEAPP: an installer (the Restart Manager) needs the starter's files
    SignOut,        // ENDSESSION_LOGOFF
    ShutDown,       // neither: Windows shuts down or restarts
};
TSessionEnd SessionEndOf(std::uint32_t Flags);
// Whether the running machines are saved before the starter ends: a sign-out or shut-down ends
// their VirtualBox with the session; an update closes only the starter, and the machines run on in
// VirtualBox's own processes.
inline bool SavesMachinesAt(TSessionEnd End) { return End != TSessionEnd::CloseForUpdate; }

struct TActionResult {
    bool Done = true;
    std::wstring Message; // for an action that failed
};

// Runs a start's commands in order through Run (given the arguments): it stops at the first
// machine that does not start; one refused as already running counts as started when "list
// runningvms" then lists it. (A stop is StopMachines.)
TActionResult RunAction(TMachineAction Action, const std::function<TCommandOutcome(const std::wstring&)>& Run);

// How long a guest has to shut down before the person is asked, and how often the running list
// is looked at meanwhile.
inline constexpr unsigned STOP_WAIT_MS = 60000;
inline constexpr unsigned STOP_POLL_MS = 1000;

struct TStopWatch {
    std::function<TCommandOutcome(const std::wstring&)> Run; // given the arguments
    std::function<void(unsigned Milliseconds)> Sleep;
    std::function<unsigned long long()> Now; // milliseconds
    // Asked when Machine still runs after WaitMs; true turns it off now, and what was not saved
    // in it is lost. False waits again.
    std::function<bool(const std::wstring& Machine)> TurnOffNow;
    unsigned WaitMs = STOP_WAIT_MS;
};

// The stop, which loses nothing without the person's yes: each running machine is asked to shut
// down (the workstation first, the gateway once the workstation is off) and watched in the running
// list until it has gone; only a machine still running after the wait, and only on a yes, is
// turned off. Reports the first failure.
TActionResult StopMachines(const TStopWatch& Watch);
// The question for a machine that has not shut down.
std::wstring NotShutDownQuestion(const std::wstring& Machine);

// The caption after an action that was done, and for the machines a "list runningvms" shows.
std::wstring CaptionAfter(TMachineAction Action);
std::wstring CaptionForRunningList(const std::wstring& RunningList);

} // namespace CorvelStarter
