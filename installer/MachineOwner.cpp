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
        return {TImportPlan::KeepForEachUser, L"no desktop shell runs to tell who is signed in"};
    if (Facts.SameAccount)
        return {TImportPlan::AsDesktopUser, L"imported for " + Facts.UserName + L", who runs the installer"};
    return {TImportPlan::AsOtherDesktopUser, L"imported for " + Facts.UserName +
                                                 L", who is signed in at this desktop (the installer was elevated "
                                                 L"with another account)"};
}

} // namespace CorvelInstaller
