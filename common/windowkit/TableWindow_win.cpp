/*
 * Runs a window from its layout table: Create makes the frame, a scrolling area and the controls
 * in it, and each size change lays them out again. Clicks and Enter reach OnCommand through
 * Command, with Enter first translated to the default button. OnMessage sees a window message
 * before the handling here does, and ends it by returning true.
 */
#include "TableWindow_win.h"

namespace CorvelWindowKit {

void TTableWindow::Create(HWND Owner)
{
    const TWindowFrame& F = Layout.Frame;
    // A fixed window is a dialog frame with a system menu only.
    const DWORD Style = Layout.Sizeable ? WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN
                                        : WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
    const DWORD ExStyle = WS_EX_CONTROLPARENT | (Layout.Sizeable ? 0 : WS_EX_DLGMODALFRAME);
    CreateTopLevel(F.ClassName, F.Caption, Style, ExStyle, Owner,
                   {F.ClientWidth, F.ClientHeight, Layout.MinWidth, Layout.MinHeight});
    if (F.Icon)
        CorvelUtils::SetWindowIcons(Window, F.Icon);
    Area.Create(Window, 0, [this](HWND Box) { return CreateContainer(Box, 0, WS_EX_CONTROLPARENT, WS_VISIBLE); });
    Controls.CreateTable(Area.ContentHandle(), Layout.Controls);
    // The fonts go to controls that already exist, and the layout fits texts in them, so this
    // stands between the two. FormCreate comes last and finds every control made and placed.
    CreateFonts();
    LayoutControls();
    FormCreate();
}

void TTableWindow::CreateFonts() { Controls.CreateFonts(Dpi()); }

void TTableWindow::LayoutControls()
{
    RECT Client;
    GetClientRect(Window, &Client);
    Area.Fit(0, 0, Client.right, Client.bottom, [this](int Width, int Height) {
        return Controls.Stack(Area.ContentHandle(), Layout.Controls, Width, Height, Layout.Stack, Dpi());
    });
    // A text or a caption in large type shows all of itself, in a smaller one where it does not fit.
    for (const auto& C : Layout.Controls) {
        if (C.Kind == TKind::Memo && C.FontHeight > 0)
            Controls.FitLines(C.Id, Dpi());
        if (C.Kind == TKind::Button && C.FontHeight > 0)
            Controls.FitOneLine(C.Id, Dpi());
    }
}

int TTableWindow::DefaultButton() const
{
    for (const auto& C : Layout.Controls)
        if (C.Kind == TKind::Button && C.Selected) {
            const HWND H = Control(C.Id);
            // The first selected button decides: while it is disabled or hidden there is no
            // default, even if a later one is selected too.
            return IsWindowEnabled(H) && IsWindowVisible(H) ? C.Id : 0;
        }
    return 0;
}

void TTableWindow::Command(int Id)
{
    // Enter comes as IDOK from the dialog manager, which cannot see into the scrolling area.
    if (Id == IDOK)
        Id = DefaultButton();
    // Zero here means Enter without a usable default button, and nothing happens.
    if (Id)
        OnCommand(Id);
}

bool TTableWindow::PreTranslateMessage(MSG& Msg)
{
    // The radio keys come first, since IsDialogMessageW would use up the arrow keys itself.
    const bool Used = Controls.HandleRadioKeys(Window, Msg) || IsDialogMessageW(Window, &Msg);
    // By now the key may have moved the focus, perhaps to a control scrolled out of view.
    if (Used && Msg.message == WM_KEYDOWN)
        Area.ShowControl(GetFocus());
    return Used;
}

bool TTableWindow::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

bool TTableWindow::OnChildMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result)
{
    return Controls.HandleNotification(Msg, W, L, Result, [this](int Id) { Command(Id); });
}

LRESULT TTableWindow::HandleMessage(UINT Msg, WPARAM W, LPARAM L)
{
    LRESULT Result = 0;
    if (OnMessage(Msg, W, L, Result))
        return Result;
    switch (Msg) {
    case WM_SIZE:
        LayoutControls();
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case DM_GETDEFID:
        if (const int Id = DefaultButton())
            return MAKELRESULT(Id, DC_HASDEFID);
        return 0;
    case WM_GETMINMAXINFO: {
        auto* Info = reinterpret_cast<MINMAXINFO*>(L);
        // The table's minimum is in pixels at 96 DPI, while Windows expects the window's own
        // pixels.
        Info->ptMinTrackSize.x = Scale(Layout.MinWidth);
        Info->ptMinTrackSize.y = Scale(Layout.MinHeight);
        return 0;
    }
    }
    return TWindow::HandleMessage(Msg, W, L);
}

} // namespace CorvelWindowKit
