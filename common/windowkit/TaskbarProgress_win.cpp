#include "TaskbarProgress_win.h"

namespace CorvelWindowKit {

void TTaskbarProgress::Attach(HWND Target)
{
    Window = Target;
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
    if (FAILED(Button->HrInit()))
        Button.Reset();
    Apply();
    return true;
}

void TTaskbarProgress::Show(int NewValue, int NewTotal)
{
    State = TState::Normal;
    Value = NewValue;
    Total = NewTotal > 0 ? NewTotal : 1;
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
        Button->SetProgressValue(Window, static_cast<ULONGLONG>(Value < 0 ? 0 : Value), static_cast<ULONGLONG>(Total));
        return;
    case TState::Error:
        // The bar stays where the run stopped, in red.
        Button->SetProgressState(Window, TBPF_ERROR);
        return;
    }
}

} // namespace CorvelWindowKit
