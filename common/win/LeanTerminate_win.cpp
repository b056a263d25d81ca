// The programs are windows without a console: the runtime's verbose handler for an exception
// that escapes everything could print nowhere, yet it pulls the whole C++ name demangler
// (about 45 KB) into each program. Ending at once is what it would do after printing.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
} // namespace __gnu_cxx
