/*
 * Drives ExecuteWith with a scripted child in place of a real process, so timing, output and
 * failures are exact. A test fills the launcher's passes and exit code; Start hands them to a fake
 * child, which plays one pass each time it is asked whether it runs. What the runner logs lands in
 * a string list, while its checks and waits go to a log kept in the launcher. The launcher must
 * therefore outlive the child.
 */
#include "CorvelErrors.h"
#include "ExecuteCore.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

using namespace CorvelUtils;

namespace {

// What the child does before the runner looks at it in one pass.
struct TPass {
    // Tests fill these by position: text, exit, failing peek. An empty pair of braces is a pass in
    // which the child stays quiet and keeps running.
    std::string Writes;
    bool Exits = false;
    bool FailPeek = false;
};

// Outlives the child, which the runner releases before it returns.
struct TChildLog {
    // One check is made per pass, so this is also the number of the current pass.
    int RunningChecks = 0;
    std::vector<unsigned> Waits;
};

class TFakeChild final : public IChildProcess {
public:
    TFakeChild(std::vector<TPass> Passes, int ExitCode, TChildLog& Log)
        : Passes(std::move(Passes)), Code(ExitCode), Log(Log)
    {
    }

    bool IsRunning() override
    {
        // The runner asks once per pass; the child's actions of that pass happen first.
        if (PassIndex < Passes.size()) {
            // The reference stays valid because Passes is not changed after construction.
            const TPass& P = Passes[PassIndex++];
            Pipe += P.Writes;
            Exited = Exited || P.Exits;
            FailNextPeek = P.FailPeek;
        } else {
            // Once the script is used up the child counts as ended, so a script without an exit
            // cannot keep the runner looping.
            Exited = true;
        }
        ++Log.RunningChecks;
        return !Exited;
    }
    std::size_t BytesWaiting() override
    {
        // The flag is set anew in each pass, so it fails the peeks of its own pass only.
        if (FailNextPeek)
            throw EProcessError("pipe went away");
        return Pipe.size();
    }
    std::size_t Read(char* Buffer, std::size_t Count) override
    {
        // Hands out at most Count bytes and removes them, so longer output needs repeated reads,
        // as with a real pipe.
        const std::size_t N = std::min(Count, Pipe.size());
        Pipe.copy(Buffer, N);
        Pipe.erase(0, N);
        return N;
    }
    std::uint32_t ExitCode() override { return static_cast<std::uint32_t>(Code); }
    // Only notes the time asked for and returns at once, so the tests never sleep.
    void WaitForActivity(unsigned Milliseconds) override { Log.Waits.push_back(Milliseconds); }

    std::vector<TPass> Passes;
    int Code;
    std::size_t PassIndex = 0;
    std::string Pipe;
    bool Exited = false;
    bool FailNextPeek = false;
    TChildLog& Log;
};

class TFakeLauncher final : public IProcessLauncher {
public:
    std::unique_ptr<IChildProcess> Start(const std::wstring& CommandLine) override
    {
        // Noted before the failure, so an attempt that could not start is recorded too.
        Started.push_back(CommandLine);
        if (FailStart)
            throw EProcessError("Failed to execute: error 2");
        return std::make_unique<TFakeChild>(Passes, ExitCode, Child);
    }
    // Widens byte by byte, which is enough for the plain ASCII the tests write.
    std::wstring BytesToText(const std::string& Bytes) override { return std::wstring(Bytes.begin(), Bytes.end()); }

    std::vector<TPass> Passes;
    int ExitCode = 0;
    bool FailStart = false;
    std::vector<std::wstring> Started;
    TChildLog Child;
};

// Result and Pumps are filled only when the run returns; the tests that expect an exception call
// ExecuteWith directly and keep their own list.
std::vector<std::wstring> RunChild(TFakeLauncher& L, TFailurePolicy Policy, bool* Result = nullptr,
                                   int* Pumps = nullptr)
{
    TStringList Out;
    int Count = 0;
    const bool R = ExecuteWith(
        L, [&] { ++Count; }, L"prog arg", Out, Policy);
    if (Result)
        *Result = R;
    if (Pumps)
        *Pumps = Count;
    return Out.All();
}

} // namespace

TEST(ExecuteCore, QuietChildExitingZeroGivesExactlyThreeLines)
{
    TFakeLauncher L;
    L.Passes = {{"", true}};
    bool R = false;
    // A child that wrote nothing leaves no entry between the markers, not even an empty one.
    EXPECT_EQ(RunChild(L, TFailurePolicy::RaiseEveryFailure, &R),
              (std::vector<std::wstring>{L"Execute: prog arg", OUTPUT_OPEN_MARKER, OUTPUT_CLOSE_MARKER}));
    EXPECT_TRUE(R);
    EXPECT_EQ(OUTPUT_OPEN_MARKER.size(), 48u);
    EXPECT_EQ(OUTPUT_CLOSE_MARKER, std::wstring(48, L'<'));
}

TEST(ExecuteCore, OutputIsOneEntryInOrderAndExitCodeDecides)
{
    TFakeLauncher L;
    L.Passes = {{"line 1\r\n"}, {}, {"line 2\n", false}, {"tail\n", true}};
    L.ExitCode = 1;
    bool R = true;
    const auto Lines = RunChild(L, TFailurePolicy::RaiseEveryFailure, &R);
    // The command, the opening marker, all output joined into one entry, the closing marker. Exit
    // code 1 gives false and no exception, even under the strictest policy.
    ASSERT_EQ(Lines.size(), 4u);
    EXPECT_EQ(Lines[2], L"line 1\r\nline 2\ntail\n");
    EXPECT_FALSE(R);
}

// Progress is read from the output while the child runs: each piece is seen as it arrives, the
// pieces together are the logged output, and the log still gets the whole of it at the end.
TEST(ExecuteCore, OutputIsSeenAsItArrives)
{
    TFakeLauncher L;
    // The number 10% is split over two pieces, and the second pass is quiet. The pieces must
    // arrive in passes 1, 3 and 4, unjoined, while the logged entry reads as one text.
    L.Passes = {{"0%...1"}, {}, {"0%...20%"}, {"...\n", true}};
    std::vector<std::string> Seen;
    std::vector<int> PassesWhenSeen;
    TStringList Out;
    ExecuteWith(L, nullptr, L"prog", Out, TFailurePolicy::RaiseEveryFailure, nullptr, [&](std::string_view Bytes) {
        Seen.emplace_back(Bytes);
        PassesWhenSeen.push_back(L.Child.RunningChecks);
    });
    EXPECT_EQ(Seen, (std::vector<std::string>{"0%...1", "0%...20%", "...\n"}));
    EXPECT_EQ(PassesWhenSeen, (std::vector<int>{1, 3, 4})) << "each piece in the pass it arrived in";
    ASSERT_EQ(Out.Count(), 4u);
    EXPECT_EQ(Out.Get(2), L"0%...10%...20%...\n");
}

TEST(ExecuteCore, ExitCodeIsHandedBackWhenAsked)
{
    for (const int Code : {0, 1, 1638, 3010}) {
        TFakeLauncher L;
        L.Passes = {{"", true}};
        L.ExitCode = Code;
        TStringList Out;
        // 99 is none of the codes tried, so a code that was never handed back would show. The
        // return value is true for 0 alone, so 3010 counts as false at this level.
        std::uint32_t Got = 99;
        EXPECT_EQ(ExecuteWith(L, nullptr, L"prog", Out, TFailurePolicy::RaiseEveryFailure, &Got), Code == 0);
        EXPECT_EQ(Got, static_cast<std::uint32_t>(Code));
    }
}

TEST(ExecuteCore, BytesWrittenInTheLastMomentAreKept)
{
    // The child writes and ends between two looks: the pass that finds it ended still drains.
    TFakeLauncher L;
    L.Passes = {{"", false}, {"written just before exit", true}};
    const auto Lines = RunChild(L, TFailurePolicy::RaiseEveryFailure);
    ASSERT_EQ(Lines.size(), 4u);
    EXPECT_EQ(Lines[2], L"written just before exit");
}

TEST(ExecuteCore, DrainsEverythingWaitingInOnePassAndPumpsEveryPass)
{
    TFakeLauncher L;
    // The script has only two passes, so reading one buffer per pass would leave the logged output
    // far short of a million characters.
    L.Passes = {{std::string(1'000'000, 'x'), false}, {"", true}};
    int Pumps = 0;
    const auto Lines = RunChild(L, TFailurePolicy::RaiseEveryFailure, nullptr, &Pumps);
    ASSERT_EQ(Lines.size(), 4u);
    EXPECT_EQ(Lines[2].size(), 1'000'000u);
    EXPECT_EQ(L.Child.RunningChecks, 2);
    EXPECT_EQ(Pumps, 2);
    // No wait after a pass that found output; the first pass waits the full pass time.
    EXPECT_EQ(L.Child.Waits, (std::vector<unsigned>{MAX_PASS_WAIT_MS}));
}

TEST(ExecuteCore, QuietRunningChildBacksOffToTheFullPassTime)
{
    TFakeLauncher L;
    // One pass with output, then enough quiet ones for the wait to climb from 1 ms to its limit.
    // The wait at index 1 shows the restart after output, the last one the limit.
    L.Passes = {{"a"}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {"", true}};
    RunChild(L, TFailurePolicy::RaiseEveryFailure);
    for (unsigned W : L.Child.Waits)
        EXPECT_LE(W, MAX_PASS_WAIT_MS);
    EXPECT_EQ(L.Child.Waits.back(), MAX_PASS_WAIT_MS);
    EXPECT_EQ(L.Child.Waits[1], 1u);
}

TEST(ExecuteCore, StartFailureByPolicy)
{
    struct TCase {
        TFailurePolicy Policy;
        std::vector<std::wstring> Lines;
    };
    // A failed start throws under both policies; the policy decides only whether the second line
    // is logged.
    const TCase Cases[] = {
        {TFailurePolicy::RaiseEveryFailure, {L"Execute: prog arg", L"Could not execute command!"}},
        {TFailurePolicy::RaiseOnlyWhenNotStarted, {L"Execute: prog arg"}},
    };
    for (const auto& C : Cases) {
        TFakeLauncher L;
        L.FailStart = true;
        TStringList Out;
        EXPECT_THROW(ExecuteWith(L, nullptr, L"prog arg", Out, C.Policy), EProcessError);
        EXPECT_EQ(Out.All(), C.Lines);
    }
}

TEST(ExecuteCore, CollectionFailureRaisesWhenEveryFailureRaises)
{
    TFakeLauncher L;
    // The peek fails in the second pass, after the first has delivered its text. When the failure
    // is raised, that text and the markers stay out of the log.
    L.Passes = {{"partial", false}, {"", false, true}};
    TStringList Out;
    EXPECT_THROW(ExecuteWith(L, nullptr, L"prog arg", Out, TFailurePolicy::RaiseEveryFailure), EProcessError);
    EXPECT_EQ(Out.All(), (std::vector<std::wstring>{L"Execute: prog arg", L"Exception: pipe went away"}));
}

TEST(ExecuteCore, CollectionFailureIsLoggedWhenOnlyAStartFailureRaises)
{
    TFakeLauncher L;
    L.Passes = {{"partial", false}, {"", false, true}};
    TStringList Out;
    EXPECT_NO_THROW(ExecuteWith(L, nullptr, L"prog arg", Out, TFailurePolicy::RaiseOnlyWhenNotStarted));
    // The same script under the milder policy: the error line comes first, then the markers with
    // the output collected before the failure.
    EXPECT_EQ(Out.All(), (std::vector<std::wstring>{L"Execute: prog arg", L"Exception: pipe went away",
                                                    OUTPUT_OPEN_MARKER, L"partial", OUTPUT_CLOSE_MARKER}));
}
