#pragma once
// How both elevated programs, the installer and the removal program, start and end: the command
// line and its help, the run's log, the check of the installer's own file, the start-up session
// with its questions, and the one end of that session, whatever way out the run takes.
#include "CommandLineOptions.h"
#include "LogSink.h"
#include "StartUpSession.h"

#include <functional>
#include <string>
#include <vector>

namespace CorvelInstaller {

// What a run has once start-up has given it a working folder.
struct TElevatedRun {
    const TInstallerOptions& Options;
    TStartUpSession& Session;
    TLogSink& Log;
    const std::wstring& LogFilePath;
};

// This process's arguments, without the program.
std::vector<std::wstring> CommandLineArguments();

// Runs Work once the start-up session has its working folder, and returns the process's exit
// code. ChecksOwnFile: the installer refuses a damaged download of itself before anything is
// unpacked (a removal carries nothing to check).
int RunElevated(const std::vector<std::wstring>& Arguments, bool ChecksOwnFile,
                const std::function<int(const TElevatedRun&)>& Work);

} // namespace CorvelInstaller
