// CorvelInstaller: the program entry.
#include "CorvelInstaller_Main_win.h"
#include "CorvelUtils.h"
#include "WinUi_win.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int ShowCommand)
{
    // Elevated and often started from a Downloads folder: never load a DLL planted beside us.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

    INITCOMMONCONTROLSEX Controls{sizeof(Controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&Controls);
    OleInitialize(nullptr);

    static CorvelInstaller::TInstallerForm Form;
    auto PreTranslate = [](MSG& Msg) { return Form.Handle() && Form.PreTranslateMessage(Msg); };
    CorvelUtils::SetMessagePump([PreTranslate] { CorvelUtils::PumpPendingMessages(PreTranslate); });
    Form.Create(ShowCommand);

    MSG Msg;
    while (GetMessageW(&Msg, nullptr, 0, 0) > 0) {
        if (PreTranslate(Msg))
            continue;
        TranslateMessage(&Msg);
        DispatchMessageW(&Msg);
    }
    OleUninitialize();
    return 0;
}
