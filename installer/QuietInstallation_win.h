#pragma once
// The installation without any window (/quiet): the same start-up and the same run as the
// wizard's, with every line going to the log file and the outcome in the exit code.
#include "CommandLineOptions.h"
#include "LogSink.h"
#include "StartUpSession.h"

namespace CorvelInstaller {

// Runs the installation in Session's working folder.
int RunQuietInstallation(const TInstallerOptions& Options, const TStartUpSession& Session, TLogSink& Log);

} // namespace CorvelInstaller
