#include "TableWindow_win.h"

namespace CorvelWindowKit {

void TTableWindow::Create(HWND Owner)
{
    const TWindowFrame& F = Layout.Frame;
    // A fixed window is a dialog frame with a system menu only.
    const DWORD Style = Layout.Sizeable ? WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN
                                        : WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
    const DWORD ExStyle = WS_EX_CONTROLPARENT | (Layout.Sizeable ? 0 : WS_EX_DLGMODALFRAME);
    CreateTopLevel(F.ClassName, F.Caption, Style, ExStyle, Owner, F.Left, F.Top, F.ClientWidth, F.ClientHeight);
    if (F.Icon)
        CorvelUtils::SetWindowIcons(Window, F.Icon);
    Controls.CreateTable(Window, Layout.Controls);
    CreateFonts();
    CorvelUtils::PlaceWindowForDpi(Window, F.Left, F.Top, F.ClientWidth, F.ClientHeight, Dpi());
    LayoutControls();
    FormCreate();
}

void TTableWindow::CreateFonts() { Controls.CreateFonts(Dpi()); }

void TTableWindow::LayoutControls()
{
    RECT Client;
    GetClientRect(Window, &Client);
    Controls.Stack(Window, Layout.Controls, Client.right, Client.bottom, Layout.Stack, Dpi());
}

bool TTableWindow::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

bool TTableWindow::OnChildMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result)
{
    return Controls.HandleNotification(Msg, W, L, Result, [this](int Id) { OnCommand(Id); });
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
    case WM_GETMINMAXINFO: {
        auto* Info = reinterpret_cast<MINMAXINFO*>(L);
        Info->ptMinTrackSize.x = Scale(Layout.MinWidth);
        Info->ptMinTrackSize.y = Scale(Layout.MinHeight);
        return 0;
    }
    }
    return TWindow::HandleMessage(Msg, W, L);
}

} // namespace CorvelWindowKit
