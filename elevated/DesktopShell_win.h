#pragma once
// Opening an address as the signed-in user: through the desktop's own shell (Explorer), which
// runs unelevated, so that a browser started for a link never gets the installer's
// administrator rights.
#include "CorvelStrings.h"

#include <windows.h>

#include <functional>
#include <string>

namespace CorvelInstaller {

// False when there is no desktop shell to ask (none runs, or it did not answer within
// TimeoutMs): nothing was opened then, as far as this process can tell. The shell is asked on
// a thread of its own; Pump keeps the window alive meanwhile.
bool OpenAsDesktopUser(const std::wstring& Address, unsigned TimeoutMs, const std::function<void()>& Pump);

// Opens Address for the user through the desktop's shell, or, where there is none, shows it in a
// box over Owner for the user to open; Log learns which.
void OpenForTheUser(HWND Owner, const std::wstring& Address, CorvelUtils::TStrings& Log);

} // namespace CorvelInstaller
