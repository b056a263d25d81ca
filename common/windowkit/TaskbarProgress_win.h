#pragma once
// A window's taskbar button mirrors its progress bar: normal while a run goes on, red after a
// failure, nothing once it is over. The shell makes the button after the window is shown and
// says so with a registered message; until then the state is only kept.
#include "Win32Handle_win.h"

#include <windows.h>
#include <shobjidl.h>

namespace CorvelWindowKit {

class TTaskbarProgress {
public:
    // Lets the shell's message reach Window even when this process runs elevated.
    void Attach(HWND Window);
    // True when Msg is the shell's word that the window's button exists; the kept state is shown.
    bool ButtonCreated(UINT Msg);
    void Show(int Value, int Total);
    void ShowError();
    void Clear();

private:
    enum class TState { None, Normal, Error };
    void Apply();

    HWND Window = nullptr;
    UINT CreatedMessage = 0;
    CorvelUtils::TComPtr<ITaskbarList3> Button;
    TState State = TState::None;
    int Value = 0, Total = 1;
};

} // namespace CorvelWindowKit
