#pragma once
// Settings an administrator may give Corvel's programs: DWORD values of Corvel's policy key
// (HKLM\SOFTWARE\Policies\Corvel, 64-bit view), where only administrators write and which no
// removal of Corvel's touches. Never the environment, which whoever starts a program sets: an
// elevated program must not take its timing, or anything else, from the person at the desktop.
#include <optional>

namespace CorvelUtils {

// The value named Name; nothing when it is absent or not a DWORD.
std::optional<unsigned> AdministratorsSetting(const wchar_t* Name);

} // namespace CorvelUtils
