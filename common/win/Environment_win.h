#pragma once
// The system's own environment, for the programs the elevated installer starts.
#include "ChildEnvironment.h"

namespace CorvelUtils {

// The system's folders and the machine's variables.
TSystemEnvironment SystemEnvironment();

} // namespace CorvelUtils
