#include "MachineOwner.h"

namespace CorvelInstaller {

TMachinesPlan WhoseMachines(const TDesktopFacts& Facts)
{
    // SYSTEM first: a deployment tool may run it where a shell exists, and the person there is
    // not necessarily the one who will use Corvel.
    if (Facts.RunsAsSystem)
        return {TImportPlan::KeepForEachUser, L"the installer runs as the system account, not as a user"};
    if (Facts.InSessionZero)
        return {TImportPlan::KeepForEachUser,
                L"the installer runs in the services' session, where no one is signed in"};
    if (!Facts.ShellFound)
        return {TImportPlan::KeepForEachUser, Facts.ShellRefused.empty()
                                                  ? L"no desktop shell runs to tell who is signed in"
                                                  : L"the desktop's shell " + Facts.ShellRefused};
    if (Facts.SameAccount)
        return {TImportPlan::AsDesktopUser, L"imported for " + Facts.UserName + L", who runs the installer"};
    return {TImportPlan::AsOtherDesktopUser, L"imported for " + Facts.UserName +
                                                 L", who is signed in at this desktop (the installer was elevated "
                                                 L"with another account)"};
}

std::wstring ShellTokenRefusal(const TShellToken& Token)
{
    // Any of these is a program that took the shell's place, or a shell started by someone else:
    // its token tells nothing of who is signed in, and may carry more rights than they have.
    if (Token.ServiceAccount)
        return L"runs as a service account, not as a signed-in person";
    if (Token.OtherSession)
        return L"runs in another session than the installer";
    if (Token.Elevated)
        return L"runs elevated, which a signed-in person's shell never does";
    return L"";
}

} // namespace CorvelInstaller
