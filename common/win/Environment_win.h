#pragma once
// The system's own environment, for the programs the elevated installer starts, and a user's own,
// for what is started or read as them.
#include "ChildEnvironment.h"

#include <optional>
#include <string>

namespace CorvelUtils {

// The system's folders and the machine's variables.
TSystemEnvironment SystemEnvironment();

// The environment Windows makes for the programs of Token's user (their HKCU\Environment
// included), as an environment block: "Name=Value" entries, each ended by a null, and a null
// after the last. Nothing, with the system's error in Error, when it cannot be made.
std::optional<std::wstring> UserEnvironmentBlock(void* Token, unsigned long& Error);

} // namespace CorvelUtils
