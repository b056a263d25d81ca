// Pieces of the C++ runtime that our programs replace to stay small. Only the three shipped
// programs link this file, and lean_runtime_tests, which tries the thread-related ones; the other
// test programs keep the library's own.
//
// The programs are windows without a console: the runtime's verbose handler for an exception
// that escapes everything could print nowhere, yet it pulls the whole C++ name demangler
// (about 45 KB) into each program. Ending at once is what it would do after printing.
//
// The library raises its own errors (a string too long, an index out of range, a number that
// does not parse) through these functions. Its versions build std::logic_error and friends,
// which keep their text in the old reference-counted string and bring that string's whole code
// with them (about 40 KB). Ours raise a plain std::exception that carries the same text: every
// handler of ours catches std::exception and shows what(), so the person reads the same words.
#include <cxxabi.h>
#include <windows.h>

#include <cstdlib>
#include <exception>
#include <new>
#include <typeinfo>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
} // namespace __gnu_cxx

namespace {

class ELibraryError : public std::exception {
public:
    explicit ELibraryError(const char* What) : Text(What ? What : "C++ library error") {}
    const char* what() const noexcept override { return Text; }

private:
    const char* Text; // the library passes literals
};

} // namespace

namespace std {
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_bad_cast() { throw bad_cast(); }
void __throw_bad_typeid() { throw bad_typeid(); }
void __throw_bad_exception() { throw bad_exception(); }
void __throw_logic_error(const char* What) { throw ELibraryError(What); }
void __throw_domain_error(const char* What) { throw ELibraryError(What); }
void __throw_invalid_argument(const char* What) { throw ELibraryError(What); }
void __throw_length_error(const char* What) { throw ELibraryError(What); }
void __throw_out_of_range(const char* What) { throw ELibraryError(What); }
// The format's numbers are left out: the text still names the check that failed.
void __throw_out_of_range_fmt(const char* Format, ...) { throw ELibraryError(Format); }
void __throw_runtime_error(const char* What) { throw ELibraryError(What); }
void __throw_range_error(const char* What) { throw ELibraryError(What); }
void __throw_overflow_error(const char* What) { throw ELibraryError(What); }
void __throw_underflow_error(const char* What) { throw ELibraryError(What); }
} // namespace std

// A local static's first use is guarded by these. The library's versions wait on a pthread
// condition, which brings the whole pthread layer (threads, read-write locks, condition
// variables: about 25 KB) into programs that start their few threads with CreateThread. One
// process-wide critical section does the same: it lets a thread that is initialising one static
// initialise another (it is re-entrant) and makes every other thread wait until it is done.

namespace {

CRITICAL_SECTION GuardLock;
INIT_ONCE GuardLockMade = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK MakeGuardLock(PINIT_ONCE, PVOID, PVOID*)
{
    InitializeCriticalSection(&GuardLock);
    return TRUE;
}

// The compiler's inline check reads the guard's first byte: non-zero means done.
bool Done(__cxxabiv1::__guard* Guard) { return __atomic_load_n(reinterpret_cast<char*>(Guard), __ATOMIC_ACQUIRE); }

} // namespace

namespace __cxxabiv1 {
extern "C" {
int __cxa_guard_acquire(__guard* Guard)
{
    if (Done(Guard))
        return 0;
    InitOnceExecuteOnce(&GuardLockMade, MakeGuardLock, nullptr, nullptr);
    EnterCriticalSection(&GuardLock);
    if (Done(Guard)) {
        LeaveCriticalSection(&GuardLock);
        return 0;
    }
    return 1; // the caller initialises, then releases or aborts, still holding the lock
}

void __cxa_guard_release(__guard* Guard) noexcept
{
    __atomic_store_n(reinterpret_cast<char*>(Guard), 1, __ATOMIC_RELEASE);
    LeaveCriticalSection(&GuardLock);
}

void __cxa_guard_abort(__guard*) noexcept { LeaveCriticalSection(&GuardLock); }
}
} // namespace __cxxabiv1

// Each thread's record of the exceptions it is handling. The library keeps it in emulated
// thread-local storage, which starts the pthread layer's thread machinery for its one-time
// set-up (about 24 KB). Windows' fibre-local storage gives each thread its own record and frees
// it when the thread ends.
namespace __cxxabiv1 {
// The library's own layout (only declared in <cxxabi.h>): the exceptions being handled, the
// count of those thrown and not yet caught.
struct __cxa_eh_globals {
    void* caughtExceptions;
    unsigned int uncaughtExceptions;
};
} // namespace __cxxabiv1

namespace {

DWORD GlobalsSlot = FLS_OUT_OF_INDEXES;
INIT_ONCE GlobalsSlotMade = INIT_ONCE_STATIC_INIT;

void WINAPI FreeGlobals(void* Globals) { HeapFree(GetProcessHeap(), 0, Globals); }

BOOL CALLBACK MakeGlobalsSlot(PINIT_ONCE, PVOID, PVOID*)
{
    GlobalsSlot = FlsAlloc(FreeGlobals);
    return GlobalsSlot != FLS_OUT_OF_INDEXES;
}

} // namespace

namespace __cxxabiv1 {
extern "C" {
__cxa_eh_globals* __cxa_get_globals() noexcept
{
    // Without its record a thread cannot throw or catch at all: there is nothing to fall back on.
    if (!InitOnceExecuteOnce(&GlobalsSlotMade, MakeGlobalsSlot, nullptr, nullptr))
        std::abort();
    void* Globals = FlsGetValue(GlobalsSlot);
    if (!Globals) {
        Globals = HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(__cxxabiv1::__cxa_eh_globals));
        if (!Globals || !FlsSetValue(GlobalsSlot, Globals))
            std::abort();
    }
    return static_cast<__cxa_eh_globals*>(Globals);
}

__cxa_eh_globals* __cxa_get_globals_fast() noexcept { return __cxa_get_globals(); }
}
} // namespace __cxxabiv1
