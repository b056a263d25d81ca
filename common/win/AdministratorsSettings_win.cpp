/*
 * Asks the registry for one policy number on each call, keeps no copy, and turns every failure, a
 * refused read included, into an empty result.
 */
#include "AdministratorsSettings_win.h"

#include "ProductFacts.h"

#include <windows.h>

namespace CorvelUtils {

std::optional<unsigned> AdministratorsSetting(const wchar_t* Name)
{
    DWORD Value = 0, Bytes = sizeof Value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, CorvelFacts::SETTINGS_REGISTRY_KEY, Name,
                     RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY, nullptr, &Value, &Bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return Value;
}

} // namespace CorvelUtils
