#pragma once
// Functions of DLLs that are not KnownDLLs (msi, bcrypt, comctl32), reached through the system
// folder alone. Imported statically, such a DLL is looked for first in the program's own
// folder, before any code of ours runs: for an installer started from a Downloads folder, a
// planted file of that name would load into the elevated process. The DLL stays loaded for the
// life of the process.
#include "TextConv.h"

#include <windows.h>

#include "CorvelErrors.h"
#include <string>

namespace CorvelUtils {

template <class TFunction>
TFunction SystemFunction(const wchar_t* Dll, const char* Name)
{
    const HMODULE Module = LoadLibraryExW(Dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const FARPROC Found = Module ? GetProcAddress(Module, Name) : nullptr;
    if (!Found)
        throw ECorvelError(std::string(Name) + " could not be found in the system folder's " + WideToUtf8(Dll));
    return reinterpret_cast<TFunction>(reinterpret_cast<void*>(Found));
}

} // namespace CorvelUtils
