#pragma once
// The readiness facts of the PC the installer runs on, from the system and the processor, and the
// start-up's one check with them: what it logs, asks and refuses.
#include "CommandLineOptions.h"
#include "LogSink.h"
#include "Readiness.h"

#include <optional>

namespace CorvelInstaller {

// This PC's facts, with what the build recorded of the machines in the installer's OVAINFO.
TReadinessFacts GatherReadinessFacts();

// Judges the PC once the working folder is had, before the first page: logs the summary, refuses
// a PC that cannot run the machines (its exit code), asks in the wizard whether to install anyway
// (No: 1602) or logs each concern as a warning when unattended. Nothing when the run goes on.
std::optional<int> CheckReadiness(const TReadinessVerdict& Verdict, const TInstallerOptions& Options, TLogSink& Log);

} // namespace CorvelInstaller
