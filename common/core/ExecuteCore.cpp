#include "ExecuteCore.h"

#include "CorvelErrors.h"
#include "TextConv.h"

#include <algorithm>
#include <vector>

namespace CorvelUtils {

namespace {

constexpr std::size_t READ_CHUNK = 64 * 1024;

// Reads what is waiting at the start of the pass, and no more, so that a child writing
// without pause cannot keep the window from its messages.
std::size_t DrainWaiting(IChildProcess& Child, std::string& Captured, std::vector<char>& Buffer,
                         const TOutputSeen& OutputSeen)
{
    std::size_t Waiting = Child.BytesWaiting();
    std::size_t Total = 0;
    while (Waiting > 0) {
        const std::size_t Got = Child.Read(Buffer.data(), std::min(Waiting, Buffer.size()));
        if (Got == 0)
            break;
        Captured.append(Buffer.data(), Got);
        if (OutputSeen)
            OutputSeen(std::string_view(Buffer.data(), Got));
        Total += Got;
        Waiting -= std::min(Waiting, Got);
    }
    return Total;
}

} // namespace

bool ExecuteWith(IProcessLauncher& Launcher, const std::function<void()>& Pump, const std::wstring& CommandLine,
                 TStrings& Output, TFailurePolicy Policy, std::uint32_t* ExitCode, const TOutputSeen& OutputSeen)
{
    Output.Add(EXECUTE_PREFIX + CommandLine);

    std::unique_ptr<IChildProcess> Child;
    try {
        Child = Launcher.Start(CommandLine);
    } catch (...) {
        if (Policy == TFailurePolicy::RaiseEveryFailure)
            Output.Add(EXECUTE_START_FAILED);
        throw;
    }

    std::string Captured;
    std::vector<char> Buffer(READ_CHUNK);
    try {
        // Waits back off from 0 while output keeps coming to the full pass time while the
        // child is quiet; the child's end cuts a wait short.
        unsigned Wait = MAX_PASS_WAIT_MS;
        for (;;) {
            if (Wait > 0)
                Child->WaitForActivity(Wait);
            if (Pump)
                Pump();
            // Taken before the pipe is looked at: output written before the end is never lost.
            const bool Running = Child->IsRunning();
            const std::size_t Got = DrainWaiting(*Child, Captured, Buffer, OutputSeen);
            if (Got == 0 && !Running)
                break;
            Wait = Got > 0 ? 0 : std::clamp(Wait * 2, 1u, MAX_PASS_WAIT_MS);
        }
    } catch (const std::exception& E) {
        Output.Add(EXECUTE_EXCEPTION_PREFIX + Utf8ToWide(E.what()));
        if (Policy == TFailurePolicy::RaiseEveryFailure)
            throw;
    }

    Output.Add(OUTPUT_OPEN_MARKER);
    if (!Captured.empty())
        Output.Add(Launcher.BytesToText(Captured));
    Output.Add(OUTPUT_CLOSE_MARKER);

    // The starter goes on after a collection failure; an exit code it cannot read is no success.
    std::uint32_t Code = 1;
    try {
        Code = Child->ExitCode();
    } catch (const std::exception&) {
        Code = 1;
    }
    if (ExitCode)
        *ExitCode = Code;
    return Code == 0;
}

} // namespace CorvelUtils
