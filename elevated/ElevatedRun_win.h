#pragma once
// How both elevated programs, the installer and the removal program, start and end: the command
// line and its help, the run's log, the check of the installer's own file, the start-up session
// with its questions, and the one end of that session, whatever way out the run takes.
#include "CommandLineOptions.h"
#include "LogSink.h"
#include "StartUpSession.h"

#include <cstdint>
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

// Whether the running program is whole, checked at start-up before anything is unpacked. Problem
// is empty when it is whole; otherwise BoxText is what the user is told.
struct TStartUpCheck {
    std::wstring Problem;
    std::wstring BoxText;
    std::int64_t ApplianceSize = 0; // what the working folder must hold of the appliance
};

// This process's arguments, without the program.
std::vector<std::wstring> CommandLineArguments();

// Runs Work once the start-up session has its working folder, and returns the process's exit
// code. CheckOwnFile, when given: the installer refuses a damaged download of itself before
// anything is unpacked, unless it is to remove (a removal carries nothing to check).
int RunElevated(const std::vector<std::wstring>& Arguments, const std::function<TStartUpCheck()>& CheckOwnFile,
                const std::function<int(const TElevatedRun&)>& Work);

} // namespace CorvelInstaller
