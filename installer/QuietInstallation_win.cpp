/*
 * Carries an unattended installation from the parsed options to the process exit code, with the
 * machine host's status reports turned into log lines.
 */
#include "QuietInstallation_win.h"

#include "InstallationHost_win.h"

namespace CorvelInstaller {

int RunQuietInstallation(const TInstallerOptions& Options, const TStartUpSession& Session, TLogSink& Log)
{
    TInstallationChoices Choices;
    // An option not given falls back to the full installation, with Hyper-V left as it is.
    Choices.Type = Options.Type.value_or(TInstallationType::Full);
    Choices.HyperV = Options.HyperV.value_or(THyperVChoice::DoNothing);
    Choices.Unattended = true;
    Choices.KeepAppliance = Options.KeepAppliance;
    TMachineHostWin Machine(
        Log, [&](int Step, const std::wstring& Status) { Log.Add(StatusLine(Step, Status)); }, [] {});
    Machine.WorkIn(Session.UnpackPath());
    TInstallationHostWin Host(Machine);
    TInstallationEngine Engine(Machine, Host, Choices, Session.UnpackPath());
    const bool Completed = Engine.Run();
    // Asked after Run, so that the engine's answers cover the whole run.
    return UnattendedExitCode(Completed, Engine.RecommendsReboot(), Engine.MetAnotherInstallation());
}

} // namespace CorvelInstaller
