#pragma once
// Removing Corvel on Windows: without a window (/uninstall /quiet, as deployment tools run the
// installed apps' QuietUninstallString), or in a window that says what goes and what stays and
// asks whether the machines go too (/uninstall).
#include "CommandLineOptions.h"
#include "LogSink.h"
#include "StartUpSession.h"

namespace CorvelInstaller {

int RunQuietRemoval(const TInstallerOptions& Options, const TStartUpSession& Session, TLogSink& Log);
int RunRemovalWindow(int ShowCommand, const TStartUpSession& Session, TLogSink& Log, const std::wstring& LogFilePath);

} // namespace CorvelInstaller
