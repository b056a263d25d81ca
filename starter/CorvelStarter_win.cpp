// CorvelStarter: the program entry.
#include "CorvelStarter_Config.h"
#include "CorvelStarter_Error_win.h"
#include "CorvelStarter_Main_win.h"
#include "CorvelStarter_SetUp_win.h"
#include "Processes_win.h"
#include "SystemDll_win.h"
#include "WinUi_win.h"
#include "Window_win.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int ShowCommand)
{
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
    INITCOMMONCONTROLSEX Controls{sizeof(Controls), ICC_STANDARD_CLASSES};
    CorvelUtils::SystemFunction<decltype(&InitCommonControlsEx)>(L"comctl32.dll", "InitCommonControlsEx")(&Controls);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The drive search that repairs a path may run while the windows exist.
    CorvelUtils::SetMessagePump(&CorvelWindowKit::TWindow::PumpPendingMessages);

    using namespace CorvelStarter;
    ConfigModuleStartUp();
    // Closed by an installer that updates the starter (the Restart Manager), it is started again
    // afterwards and finds the machines as they were.
    RegisterApplicationRestart(nullptr, RESTART_NO_CRASH | RESTART_NO_HANG | RESTART_NO_REBOOT);
    static TMainForm Main;
    static TErrorForm Error;
    MainForm = &Main;
    ErrorForm = &Error;
    MainForm->Create(nullptr);
    ErrorForm->Create(MainForm->Handle());
    ShowWindow(MainForm->Handle(), ShowCommand);
    SetFocus(MainForm->Control(IdButtonStartStop));

    CorvelWindowKit::TWindow::RunMessageLoop();
    CorvelUtils::EndChildStarts();
    ConfigModuleShutDown();
    CoUninitialize();
    return 0;
}
