#pragma once
// The command runner's logic, independent of the operating system: which lines go into
// the log, how the child's output is drained, and how failures are reported under each
// policy. CorvelUtils_win.cpp supplies the real child processes.
#include "CorvelStrings.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace CorvelUtils {

inline const std::wstring EXECUTE_PREFIX = L"Execute: ";
inline const std::wstring EXECUTE_START_FAILED = L"Could not execute command!";
inline const std::wstring EXECUTE_EXCEPTION_PREFIX = L"Exception: ";
inline const std::wstring OUTPUT_OPEN_MARKER(48, L'>');
inline const std::wstring OUTPUT_CLOSE_MARKER(48, L'<');

// The longest the runner waits between two passes: the window gets its pending
// messages processed at least this often.
constexpr unsigned MAX_PASS_WAIT_MS = 100;

// A started child whose standard output and error share one pipe. Every call may
// raise EProcessError.
class IChildProcess {
public:
    virtual ~IChildProcess() = default;
    virtual bool IsRunning() = 0;
    virtual std::size_t BytesWaiting() = 0;
    virtual std::size_t Read(char* Buffer, std::size_t Count) = 0;
    virtual std::uint32_t ExitCode() = 0;
    // Sleeps up to Milliseconds; may return early when the child ends or input arrives.
    virtual void WaitForActivity(unsigned Milliseconds) = 0;
};

class IProcessLauncher {
public:
    virtual ~IProcessLauncher() = default;
    // Starts the command line without a console window; raises EProcessError when it cannot.
    virtual std::unique_ptr<IChildProcess> Start(const std::wstring& CommandLine) = 0;
    // Turns the captured bytes into text (the system's ANSI code page on Windows).
    virtual std::wstring BytesToText(const std::string& Bytes) = 0;
};

// RaiseEveryFailure (the installer): a child that cannot be started is logged and raised, and
// so is output that cannot be collected. RaiseOnlyWhenNotStarted (the starter): only a child
// that cannot be started raises, with no line of its own; a collection failure is logged and
// the run goes on.
enum class TFailurePolicy { RaiseEveryFailure, RaiseOnlyWhenNotStarted };

// Sees the child's output as it arrives, in the pieces the pipe delivers (a line or a number
// may be split between two calls), before the whole output goes to the log.
using TOutputSeen = std::function<void(std::string_view Bytes)>;

// True when the child's exit code was 0; the code itself goes to ExitCode when given.
bool ExecuteWith(IProcessLauncher& Launcher, const std::function<void()>& Pump, const std::wstring& CommandLine,
                 TStrings& Output, TFailurePolicy Policy, std::uint32_t* ExitCode = nullptr,
                 const TOutputSeen& OutputSeen = {});

} // namespace CorvelUtils
