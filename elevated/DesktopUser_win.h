#pragma once
// The person signed in at the desktop the installer was started from: the token of the
// desktop's shell (which runs unelevated, as that person), their account, and whether they are
// the account that runs the installer.
#include "MachineOwner.h"
#include "Win32Handle_win.h"

#include <windows.h>

#include <string>
#include <vector>

namespace CorvelInstaller {

class TDesktopUser {
public:
    // Looks once; the facts and the token stay as found.
    TDesktopUser();
    const TDesktopFacts& Facts() const { return Found; }
    // A primary token of the shell's user; null when there is none.
    HANDLE Token() const { return UserToken.Get(); }
    // Adds an entry to FileName's access list that lets this user read it; false when it could not.
    bool LetRead(const std::wstring& FileName) const;

private:
    TDesktopFacts Found;
    CorvelUtils::THandle UserToken;
    std::vector<BYTE> UserSid;
};

} // namespace CorvelInstaller
