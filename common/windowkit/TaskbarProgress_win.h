#pragma once
// A window's progress bar and its taskbar button, moved together: the button is normal while a
// run goes on, red after a failure, nothing once it is over. The shell makes the button after
// the window is shown and says so with a registered message; until then the state is only kept.
#include "Win32Handle_win.h"

#include <windows.h>
#include <shobjidl.h>

namespace CorvelWindowKit {

class TTaskbarProgress {
public:
    // Bar (of Window) counts from 0 to Total. Lets the shell's message reach Window even when
    // this process runs elevated.
    void Attach(HWND Window, HWND Bar, int Total);
    // True when Msg is the shell's word that the window's button exists; the kept state is shown.
    bool ButtonCreated(UINT Msg);
    // Moves the bar and the button to Value (of Total).
    void Show(int Value);
    void ShowError();
    void Clear();

private:
    enum class TState { None, Normal, Error };
    void Apply();

    HWND Window = nullptr;
    HWND Bar = nullptr;
    UINT CreatedMessage = 0;
    CorvelUtils::TComPtr<ITaskbarList3> Button;
    TState State = TState::None;
    int Value = 0, Total = 1;
};

} // namespace CorvelWindowKit
