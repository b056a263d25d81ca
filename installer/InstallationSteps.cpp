#include "CorvelInstaller_Main.h"

namespace CorvelInstaller {

// The three installation steps. Until their payloads are carried, each has nothing to do.
bool TInstallerForm::InstallationBuildInVBox() { return true; }

bool TInstallerForm::InstallationBuildInStarter() { return true; }

bool TInstallerForm::InstallationBuildInHyperV() { return true; }

} // namespace CorvelInstaller
