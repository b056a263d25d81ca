#pragma once
// This process and the programs it starts: command lines run hidden with their output captured
// (with this process's rights, in a place of its own, or with another user's token), a run that
// can be broken, work on a thread of its own, the message pump the waits keep alive.
#include "ChildEnvironment.h"
#include "CorvelErrors.h"
#include "CorvelStrings.h"
#include "ExecuteCore.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace CorvelUtils {

// The program installs the routine that lets its window process pending messages; the
// utilities call it while they wait. Without one they just wait.
void SetMessagePump(std::function<void()> Pump);
void ProcessMessages();

// Runs CommandLine as a hidden child and appends the command, the captured output and the
// marker lines to Output. True exactly when the child's exit code is 0. Raises
// EProcessError when the child cannot be started or its output cannot be collected.
bool Execute(const std::wstring& CommandLine, TStrings& Output);
// The same, handing back the child's exit code for callers that know codes besides 0;
// OutputSeen, when given, sees the output as it arrives.
bool Execute(const std::wstring& CommandLine, TStrings& Output, std::uint32_t& ExitCode,
             const TOutputSeen& OutputSeen = {});

// The lenient forms, which the starter uses: the runner raises only when the child cannot be
// started and logs a failure to collect output.
namespace Lenient {
bool Execute(const std::wstring& CommandLine, TStrings& Output);
} // namespace Lenient

// Where a child runs: its environment block (EnvironmentBlock) and current folder.
struct TChildPlace {
    std::wstring Environment;
    std::wstring CurrentFolder;
};
// For a program about to end: waits until no child is being created and lets no new one start.
void EndChildStarts();

// Execute, with the child running in Place rather than in this process's environment and folder.
bool ExecuteIn(const TChildPlace& Place, const std::wstring& CommandLine, TStrings& Output, std::uint32_t& ExitCode);

// Execute, with the child running with Token (a primary token: the signed-in desktop user's)
// rather than with this process's rights; raises as Execute does, also when the system cannot
// start a process with that token (the Secondary Logon service is off).
bool ExecuteAs(HANDLE Token, const std::wstring& CommandLine, TStrings& Output, std::uint32_t& ExitCode,
               const TOutputSeen& OutputSeen = {});

// Starts the program at Program (a full path) as the user of Token (a primary token: the
// signed-in desktop user's), with that user's own environment, in the program's folder, on the
// interactive desktop, and does not wait for it. Nothing, or the call that failed and its code.
struct TFailedCall {
    const char* Call;
    DWORD Code;
};
std::optional<TFailedCall> StartProgramAs(HANDLE Token, const std::wstring& Program);

// Runs CommandLine as a hidden child and waits for it without touching any window, so it may
// run on a thread of its own; the child's output (standard error included) goes to Output.
// The exit code; raises EProcessError when the child cannot be started.
std::uint32_t RunHidden(const std::wstring& CommandLine, std::wstring& Output);

// A hidden console program that can be asked to stop the way console programs expect: a
// console break (as Ctrl+Break), after which it cleans up and ends by itself. Run captures
// its output as Execute does, keeping the window alive; Break, called meanwhile (from a click
// the pump delivers), sends the break once. Raises as Execute does.
// A run that another thread may break while it lasts.
class TBreakableRun {
public:
    bool Run(const std::wstring& CommandLine, TStrings& Output, std::uint32_t& ExitCode,
             const TOutputSeen& OutputSeen = {});
    // False when there is nothing running to break, or the system refused.
    bool Break();
    // The last run was sent a break.
    bool WasBroken() const { return Sent; }

private:
    std::atomic<std::uint32_t> ChildId = 0;
    std::atomic<bool> Sent = false;
};

// Runs Work on a thread of its own that nobody waits for; false when no thread could be made.
bool RunDetached(std::function<void()> Work);

// The value of this process's environment variable Name; empty when it is not set.
std::wstring EnvironmentVariable(const std::wstring& Name);

// The running executable's full path.
std::wstring OwnExecutablePath();

} // namespace CorvelUtils
