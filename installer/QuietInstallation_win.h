#pragma once
// The installation without any window (/quiet): the same start-up rules and the same run as the
// wizard's, with every line going to the log file and the outcome in the exit code.
#include "CommandLineOptions.h"
#include "LogFile_win.h"

namespace CorvelInstaller {

int RunQuietInstallation(const TInstallerOptions& Options, TLogFile& LogFile);

// The working folder's parent: the /folder option, or the user's local application-data folder.
std::wstring WorkingFolderParent(const TInstallerOptions& Options);

} // namespace CorvelInstaller
