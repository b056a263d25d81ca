// Pieces of the C++ runtime that our programs replace to stay small. Only the three shipped
// programs link this file, and lean_runtime_tests, which tries exceptions and local statics across
// threads with it; the other test programs keep the library's own. Each piece replaces a function
// the library calls and keeps no state of its own: the per-thread exception record and the guards
// of local statics stay the library's, which knows its own layout and waits per static. The
// build checks that the compiler is the one these were written against (CMakeLists.txt).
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
