/*
 * Keeps a progress state and value and shows them on a progress bar and, through ITaskbarList3, on
 * the taskbar button. Attach must come first, since it sets the handles, the range and the message
 * ButtonCreated compares with. Show, ShowError and Clear store the state and call Apply, which
 * does nothing until ButtonCreated has obtained the interface and replays what was stored.
 */
#include "TaskbarProgress_win.h"

#include <commctrl.h>

#include <algorithm>

namespace CorvelWindowKit {

void TTaskbarProgress::Attach(HWND Target, HWND ProgressBar, int BarTotal)
{
    Window = Target;
    Bar = ProgressBar;
    // At least 1, so that the clamp in Show has a valid range and the button's total is not zero.
    Total = BarTotal > 0 ? BarTotal : 1;
    SendMessageW(Bar, PBM_SETRANGE32, 0, Total);
    CreatedMessage = RegisterWindowMessageW(L"TaskbarButtonCreated");
    // Explorer runs unelevated: without this an elevated window never hears from it.
    if (CreatedMessage)
        ChangeWindowMessageFilterEx(Window, CreatedMessage, MSGFLT_ALLOW, nullptr);
}

bool TTaskbarProgress::ButtonCreated(UINT Msg)
{
    if (!Window || CreatedMessage == 0 || Msg != CreatedMessage)
        return false;
    if (!Button &&
        FAILED(CoCreateInstance(CLSID_TaskbarList, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(Button.Put()))))
        return true;
    // Without the interface Apply stays silent, and a later message, as after an Explorer restart,
    // tries again.
    if (FAILED(Button->HrInit()))
        Button.Reset();
    Apply();
    return true;
}

void TTaskbarProgress::Show(int NewValue)
{
    State = TState::Normal;
    Value = std::clamp(NewValue, 0, Total);
    SendMessageW(Bar, PBM_SETPOS, Value, 0);
    Apply();
}

void TTaskbarProgress::ShowError()
{
    State = TState::Error;
    Apply();
}

void TTaskbarProgress::Clear()
{
    State = TState::None;
    Apply();
}

void TTaskbarProgress::Apply()
{
    if (!Button)
        return;
    switch (State) {
    case TState::None:
        Button->SetProgressState(Window, TBPF_NOPROGRESS);
        return;
    case TState::Normal:
        Button->SetProgressState(Window, TBPF_NORMAL);
        Button->SetProgressValue(Window, static_cast<ULONGLONG>(Value), static_cast<ULONGLONG>(Total));
        return;
    case TState::Error:
        // The bar stays where the run stopped, in red.
        Button->SetProgressState(Window, TBPF_ERROR);
        return;
    }
}

} // namespace CorvelWindowKit
