#pragma once
// The installer's command line for unattended installation: what deployment tools pass to it,
// read without regard to case, with "/" or "-" in front. The debug option keeps its own rules.
#include "InstallationChoices.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace CorvelInstaller {

inline const std::wstring COMMANDLINE_OPTION_DEBUG = L"debug";

// True when one of the arguments (the program path excluded) is the debug option:
// -debug, --debug, or --debug= followed by anything.
bool HasDebugOption(const std::vector<std::wstring>& Arguments);

enum class TUiMode { Wizard, Quiet, Passive };

struct TInstallerOptions {
    bool Debug = false; // by the debug option's own rules
    TUiMode Mode = TUiMode::Wizard;
    // Given on the command line: the choices of the configuration and Hyper-V pages.
    std::optional<TInstallationType> Type;
    std::optional<THyperVChoice> HyperV;
    bool AcceptLicense = false;
    bool KeepAppliance = false;  // keep the appliance for the PC's other users
    bool Uninstall = false;      // remove Corvel instead of installing it
    bool DeleteMachines = false; // with Uninstall: the signed-in user's machines and disks too
    std::optional<std::wstring> LogFile;
    std::optional<std::wstring> Folder; // the working folder's parent
    bool Help = false;
    bool NoRestart = false; // the wizard offers no restart either
};

struct TOptionsParse {
    TInstallerOptions Options;
    std::wstring Error; // not empty: the command line is refused (exit code 87)
};

TOptionsParse ParseInstallerOptions(const std::vector<std::wstring>& Arguments);

// The help text's longest line, in characters: short enough for any message box to show whole.
// The text of /? and /help, and of a refusal.
std::wstring OptionsHelpText();

// Exit codes deployment tools understand.
enum TExitCode : int {
    EXIT_SUCCESS_CODE = 0,
    EXIT_BAD_COMMAND_LINE = 87,
    EXIT_NOT_ENOUGH_SPACE = 112,
    // The person cancelled or closed the window before anything was done, or said No to going on.
    EXIT_USER_CANCELLED_CODE = 1602,
    EXIT_STEP_FAILED = 1603,
    // A program the run started found another installation in progress (Windows Update, often):
    // deployment tools try again later by themselves.
    EXIT_INSTALL_IN_PROGRESS = 1618,
    // The installer file is not whole (a download cut short or damaged): nothing was changed.
    EXIT_DAMAGED_INSTALLER = 1620,
    // The log file could not be created where it should go (Windows Installer's own code).
    EXIT_LOG_FAILED = 1622,
    // This PC cannot run Corvel's machines (an Arm processor, no hardware virtualization).
    EXIT_PLATFORM_UNSUPPORTED = 1633,
    EXIT_RESTART_NEEDED = 3010,
};

// Every exit code a run can end with and what it means, as the help lists them.
inline const std::pair<int, const wchar_t*> EXIT_CODES[] = {
    {EXIT_SUCCESS_CODE, L"installed (with /uninstall: removed)"},
    {EXIT_RESTART_NEEDED, L"installed or removed; Windows needs a restart"},
    {EXIT_STEP_FAILED, L"a step failed; the log says which (a removal: what is left; run it again to finish)"},
    {EXIT_INSTALL_IN_PROGRESS,
     L"another installation was in progress (often Windows Update), so a step could not run; run it again later"},
    {EXIT_DAMAGED_INSTALLER, L"the installer file or its appliance is incomplete or damaged; nothing was changed"},
    {EXIT_LOG_FAILED, L"the log file could not be created; nothing was changed"},
    {EXIT_USER_CANCELLED_CODE, L"cancelled by the person at the desktop; nothing was changed"},
    {EXIT_PLATFORM_UNSUPPORTED, L"this PC cannot run Corvel's virtual machines; nothing was changed"},
    {EXIT_BAD_COMMAND_LINE, L"bad command line"},
    {EXIT_NOT_ENOUGH_SPACE, L"not enough disk space"},
};

// The exit code of a run: 3010 when a Hyper-V script ran or a program the run started asked for a
// restart; for a run that did not complete, 1618 when a program it started found another
// installation in progress, else 1603.
int UnattendedExitCode(bool Completed, bool RestartNeeded, bool AnotherInstallation = false);

// The log's last line: the code the run ends with and what it means, for whoever reads the log of
// a deployment.
std::wstring ExitCodeLine(int ExitCode);

// The log file's name for a run started at the given local time, with a part nobody can guess:
// CorvelInstaller_<yyyyMMddHHmmss>_<Unique>.log.
std::wstring DefaultLogFileName(int Year, int Month, int Day, int Hour, int Minute, int Second,
                                const std::wstring& Unique);

} // namespace CorvelInstaller
