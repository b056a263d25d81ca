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
#include "WinUi_win.h"

#include <windows.h>
#include <commctrl.h>

using namespace CorvelInstaller;

namespace {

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
    return CorvelWindowKit::TWindow::RunMessageLoop();
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int ShowCommand)
{
    // Elevated and often started from a Downloads folder: never load a DLL planted beside us.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    return RunElevated(CommandLineArguments(), CheckOwnInstallerFile, [ShowCommand](const TElevatedRun& Run) {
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
}
