// The C++ runtime as the shipped programs link it, with the pieces they replace
// (common/win/LeanRuntime_win.cpp): each thread keeps its own record of the exceptions it handles,
// a local static is made once however many threads ask for it at the same moment, and one
// static's initialiser holds up no other static's.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Runs each body on a thread of its own, all started together, and waits for them.
void RunTogether(const std::vector<std::function<void()>>& Bodies)
{
    std::vector<HANDLE> Threads;
    for (const auto& Body : Bodies) {
        auto* Copy = new std::function<void()>(Body);
        HANDLE Thread = CreateThread(
            nullptr, 0,
            [](void* Parameter) -> DWORD {
                std::unique_ptr<std::function<void()>> Run(static_cast<std::function<void()>*>(Parameter));
                (*Run)();
                return 0;
            },
            Copy, 0, nullptr);
        ASSERT_NE(Thread, nullptr);
        Threads.push_back(Thread);
    }
    WaitForMultipleObjects(static_cast<DWORD>(Threads.size()), Threads.data(), TRUE, INFINITE);
    for (HANDLE Thread : Threads)
        CloseHandle(Thread);
}

// Manual-reset events the two threads of a case hand each other.
struct TSteps {
    HANDLE FirstCaught = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE SecondCaught = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE FirstRethrew = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE SecondUnwinding = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE FirstCounted = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~TSteps()
    {
        for (HANDLE Event : {FirstCaught, SecondCaught, FirstRethrew, SecondUnwinding, FirstCounted})
            CloseHandle(Event);
    }
};

// Counts the exceptions in flight on its thread while it is destroyed, then holds the unwinding
// until the other thread has counted its own.
struct TUnwindWitness {
    int& Seen;
    TSteps& Steps;
    ~TUnwindWitness()
    {
        Seen = std::uncaught_exceptions();
        SetEvent(Steps.SecondUnwinding);
        WaitForSingleObject(Steps.FirstCounted, INFINITE);
    }
};

} // namespace

TEST(LeanRuntime, EachThreadRethrowsAndCountsItsOwnExceptions)
{
    // The first thread rethrows while the second is inside a handler of its own, then counts the
    // exceptions in flight while the second is unwinding: a record shared between the threads
    // would rethrow the second thread's exception and count the second's as the first's.
    TSteps Steps;
    std::string FirstRethrown;
    int FirstInFlight = -1;
    int SecondInFlight = -1;
    RunTogether({
        [&] {
            try {
                try {
                    throw std::runtime_error("first");
                } catch (const std::exception&) {
                    SetEvent(Steps.FirstCaught);
                    WaitForSingleObject(Steps.SecondCaught, INFINITE);
                    throw;
                }
            } catch (const std::exception& Error) {
                FirstRethrown = Error.what();
            }
            SetEvent(Steps.FirstRethrew);
            WaitForSingleObject(Steps.SecondUnwinding, INFINITE);
            FirstInFlight = std::uncaught_exceptions();
            SetEvent(Steps.FirstCounted);
        },
        [&] {
            WaitForSingleObject(Steps.FirstCaught, INFINITE);
            try {
                throw std::logic_error("second");
            } catch (const std::exception&) {
                SetEvent(Steps.SecondCaught);
                WaitForSingleObject(Steps.FirstRethrew, INFINITE);
            }
            try {
                TUnwindWitness Witness{SecondInFlight, Steps};
                throw std::logic_error("third");
            } catch (const std::exception&) {
            }
        },
    });
    EXPECT_EQ(FirstRethrown, "first");
    EXPECT_EQ(FirstInFlight, 0);
    EXPECT_EQ(SecondInFlight, 1);
}

namespace {

std::atomic<int> Made{0};
HANDLE AllAsking = nullptr;

int MadeOnce()
{
    static const int Value = [] {
        // Holds the first thread inside the initialisation until every thread has started
        // asking, so the others meet a static that is being made.
        WaitForSingleObject(AllAsking, INFINITE);
        return ++Made;
    }();
    return Value;
}

int Inner()
{
    static const int Value = 7;
    return Value;
}

int Outer()
{
    // A static made from inside another static's initialisation, on the same thread.
    static const int Value = Inner() * 6;
    return Value;
}

std::atomic<int> Attempts{0};

int MadeOnSecondAttempt()
{
    static const int Value = [] {
        if (++Attempts == 1)
            throw std::runtime_error("not yet");
        return 42;
    }();
    return Value;
}

} // namespace

TEST(LeanRuntime, LocalStaticsAreMadeOnceAndMayBeMadeAgainAfterAThrow)
{
    AllAsking = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    constexpr int Threads = 8;
    std::atomic<int> Started{0};
    std::vector<int> Seen(Threads, -1);
    std::vector<std::function<void()>> Bodies;
    for (int I = 0; I < Threads; ++I)
        Bodies.push_back([&, I] {
            if (++Started == Threads)
                SetEvent(AllAsking);
            Seen[I] = MadeOnce();
        });
    RunTogether(Bodies);
    CloseHandle(AllAsking);
    EXPECT_EQ(Made.load(), 1);
    EXPECT_EQ(Seen, std::vector<int>(Threads, 1));

    EXPECT_EQ(Outer(), 42);

    EXPECT_THROW(MadeOnSecondAttempt(), std::runtime_error);
    EXPECT_EQ(MadeOnSecondAttempt(), 42);
    EXPECT_EQ(Attempts.load(), 2);
}

namespace {

int MadeByAnotherThread()
{
    static const int Value = 7;
    return Value;
}

// Its initialiser waits for a thread that makes another static: each static's first use waits
// only for that static, so the other thread is not held up by this one's initialiser.
bool WaitedForTheOtherStatic()
{
    static const bool Done = [] {
        const HANDLE Other = CreateThread(
            nullptr, 0, [](void*) -> DWORD { return static_cast<DWORD>(MadeByAnotherThread()); }, nullptr, 0, nullptr);
        if (!Other)
            return false;
        const bool Ended = WaitForSingleObject(Other, 30000) == WAIT_OBJECT_0;
        DWORD Code = 0;
        GetExitCodeThread(Other, &Code);
        CloseHandle(Other);
        return Ended && Code == 7;
    }();
    return Done;
}

} // namespace

// A static whose initialiser waits for a thread that makes a static of its own: a lock held over
// every initialiser of the process would keep that thread waiting for ever.
TEST(LeanRuntime, AStaticsInitialiserMayWaitForAThreadThatMakesAnother) { EXPECT_TRUE(WaitedForTheOtherStatic()); }
