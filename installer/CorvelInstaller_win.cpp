// CorvelInstaller: the program entry. Every way of running it (the wizard, /passive, /quiet,
// /uninstall) goes through the elevated programs' one start and end.
#include "CorvelInstaller_Main_win.h"
#include "Processes_win.h"
#include "ElevatedRun_win.h"
#include "InstallationHost_win.h"
#include "QuietInstallation_win.h"
#include "Readiness_win.h"
#include "Removal_win.h"
#include "SystemDll_win.h"
#include "MessageDlg_win.h"
#include "ProductFacts.h"
#include "Text_win.h"
#include "WinUi_win.h"

#include <windows.h>
#include <commctrl.h>

using namespace CorvelInstaller;

namespace {

// "Restart now" on the completion page: done once the run has cleaned up and ended its log.
bool RestartAfterTheRun = false;

// Restarts Windows, as a planned restart for an installation; 0, or the system's error code.
DWORD RestartWindows()
{
    HANDLE Token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &Token))
        return GetLastError();
    // Administrators hold the privilege; it is off in their token until a program turns it on.
    TOKEN_PRIVILEGES Shutdown{};
    Shutdown.PrivilegeCount = 1;
    Shutdown.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    DWORD Error = LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &Shutdown.Privileges[0].Luid) ? 0 : GetLastError();
    if (Error == 0) {
        AdjustTokenPrivileges(Token, FALSE, &Shutdown, 0, nullptr, nullptr);
        Error = GetLastError(); // ERROR_NOT_ALL_ASSIGNED when the account lacks it
    }
    CloseHandle(Token);
    if (Error != ERROR_SUCCESS)
        return Error;
    return ExitWindowsEx(EWX_REBOOT,
                         SHTDN_REASON_MAJOR_APPLICATION | SHTDN_REASON_MINOR_INSTALLATION | SHTDN_REASON_FLAG_PLANNED)
               ? 0
               : GetLastError();
}

int RunWizard(int ShowCommand, const TInstallerOptions& Options, TStartUpSession& Session, TLogSink& Log,
              const std::wstring& LogFilePath, const TReadinessVerdict& Readiness)
{
    INITCOMMONCONTROLSEX Controls{sizeof(Controls),
                                  ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS | ICC_LINK_CLASS | ICC_TAB_CLASSES};
    CorvelUtils::SystemFunction<decltype(&InitCommonControlsEx)>(L"comctl32.dll", "InitCommonControlsEx")(&Controls);
    static TInstallerForm Form;
    // The run happens inside the Execute click: the window is kept alive by the pump its steps call.
    CorvelUtils::SetMessagePump(&CorvelWindowKit::TWindow::PumpPendingMessages);
    std::wstring HyperVNote = Readiness.HyperVPageLine;
    if (!Readiness.PolicyLock.empty())
        HyperVNote += (HyperVNote.empty() ? L"" : L"\r\n") + Readiness.PolicyLock;
    Form.Create(ShowCommand, Options, Session, Log, LogFilePath, HyperVNote);
    const int ExitCode = CorvelWindowKit::TWindow::RunMessageLoop();
    RestartAfterTheRun = Form.RestartRequested();
    return ExitCode;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int ShowCommand)
{
    // Elevated and often started from a Downloads folder: never load a DLL planted beside us.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    const int ExitCode =
        RunElevated(CommandLineArguments(), CheckOwnInstallerFile, [ShowCommand](const TElevatedRun& Run) {
            if (Run.Options.Uninstall)
                return Run.Options.Mode == TUiMode::Wizard
                           ? RunRemovalWindow(ShowCommand, Run.Session, Run.Log, Run.LogFilePath)
                           : RunQuietRemoval(Run.Options, Run.Session, Run.Log);
            // Can this PC run the machines? Found out before anything changes.
            const TReadinessVerdict Readiness = JudgeReadiness(GatherReadinessFacts());
            if (const auto Ended = CheckReadiness(Readiness, Run.Options, Run.Log))
                return *Ended;
            if (Run.Options.Mode == TUiMode::Quiet)
                return RunQuietInstallation(Run.Options, Run.Session, Run.Log);
            return RunWizard(ShowCommand, Run.Options, Run.Session, Run.Log, Run.LogFilePath, Readiness);
        });
    if (RestartAfterTheRun)
        if (const DWORD Error = RestartWindows(); Error != 0)
            CorvelWindowKit::ShowMessage(
                nullptr, CorvelFacts::INSTALLER_TITLE,
                CorvelUtils::DescribeWin32Failure("ExitWindowsEx", Error,
                                                  L"Windows could not be restarted. Restart it from the Start menu."));
    return ExitCode;
}
