// CorvelUninstall: the removal program an installation leaves below Program Files, which the
// installed apps' entry runs (/uninstall, or /uninstall /quiet). It only removes, so it carries
// none of the installer's pages, payloads or steps; it starts and ends as the installer does.
#include "ElevatedRun_win.h"
#include "Removal_win.h"

#include <windows.h>

using namespace CorvelInstaller;

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int ShowCommand)
{
    // Elevated by Settings from Program Files: still, never a DLL from beside the program.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    // Started without arguments (opened from its folder), it removes Corvel all the same.
    auto Arguments = CommandLineArguments();
    Arguments.insert(Arguments.begin(), L"/uninstall");
    return RunElevated(Arguments, nullptr, [ShowCommand](const TElevatedRun& Run) {
        return Run.Options.Mode == TUiMode::Wizard
                   ? RunRemovalWindow(ShowCommand, Run.Session, Run.Log, Run.LogFilePath)
                   : RunQuietRemoval(Run.Options, Run.Session, Run.Log);
    });
}
