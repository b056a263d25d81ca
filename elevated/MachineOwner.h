#pragma once
// Whose VirtualBox Corvel's machines go into. VirtualBox keeps machines per user, and the
// installer runs elevated: the machines must be imported as the person signed in at the desktop
// the installer was started from, never with the installer's own token. Where there is no such
// person (a deployment tool running as SYSTEM, session 0, no desktop shell), the verified
// appliance is kept for every user instead, and each user's starter sets the machines up.
#include <string>

namespace CorvelInstaller {

// What the installer could learn about the desktop it was started from.
struct TDesktopFacts {
    bool RunsAsSystem = false;      // the installer's own account is LocalSystem
    bool InSessionZero = false;     // services' session: no one's desktop
    bool ShellFound = false;        // a desktop shell runs and its token could be taken
    bool SameAccount = false;       // the shell's user is the account that runs the installer
    std::wstring UserName = {};     // the shell's user, DOMAIN\name, when found
    std::wstring ShellRefused = {}; // why a shell's token was not taken, when one runs (ShellTokenRefusal)
};

// What the installer reads of the desktop shell's token before it lets it stand for the person
// at the desktop: the shell of a signed-in person runs unelevated, as that person, in the
// installer's own session.
struct TShellToken {
    bool Elevated = false;       // the elevated half of a split token
    bool ServiceAccount = false; // SYSTEM, LocalService or NetworkService
    bool OtherSession = false;   // not the installer's session
};

// Empty when the token may stand for the person at the desktop; otherwise why not, as the end of
// a sentence that begins "the desktop's shell".
std::wstring ShellTokenRefusal(const TShellToken& Token);

enum class TImportPlan {
    // An administrator installing for themself: VBoxManage runs with the shell's token.
    AsDesktopUser,
    // A standard user for whom an administrator elevated: the same, and the copied appliance is
    // made readable to that user's account alone.
    AsOtherDesktopUser,
    // No one to import for: the appliance goes into the store, each user's starter imports.
    KeepForEachUser,
};

struct TMachinesPlan {
    TImportPlan Plan;
    std::wstring Why; // for the log: whose machines, or why no one's
};

TMachinesPlan WhoseMachines(const TDesktopFacts& Facts);

// The status log's line when the machines are left to each user's starter.
inline const std::wstring SET_UP_BY_STARTER_LINE =
    L"Info: Corvel's virtual machines are set up for each user when they first open Corvel Starter.";

} // namespace CorvelInstaller
