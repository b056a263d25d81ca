/*
 * Turns a stored layout into a live window and routes its messages. Create makes the window first,
 * then its child controls, their fonts, the placement and the stacking, and calls FormCreate last,
 * so an override finds every control in place. Afterwards a message goes to OnMessage first, then
 * to the size handling here, then to the base class. Control ids tie it together: they key the
 * window and font maps and come back in WM_COMMAND.
 */
#include "StarterForm_win.h"

#include "StackLayout.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

namespace CorvelStarter {

namespace {

// The class name tests and tools find the starter's windows by.
const wchar_t* const FORM_CLASS = L"TCorvelStarterForm";

DWORD FormStyle(const TWindowLayout& L)
{
    if (L.Sizeable)
        return WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    // WS_CLIPCHILDREN, in both styles, keeps the window from painting over its controls.
    return WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
}

} // namespace

void TStarterForm::Create(HWND Owner)
{
    const DWORD ExStyle = WS_EX_CONTROLPARENT | (Layout.Sizeable ? 0 : WS_EX_DLGMODALFRAME);
    CreateTopLevel(FORM_CLASS, Layout.Caption, FormStyle(Layout), ExStyle, Owner, Layout.Left, Layout.Top,
                   Layout.ClientWidth, Layout.ClientHeight);
    if (!Layout.Sizeable) {
        // A fixed dialog frame: no minimise or maximise box.
        SetWindowLongPtrW(Window, GWL_STYLE, GetWindowLongPtrW(Window, GWL_STYLE) & ~(WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    }

    // Controls in tab order, so Tab walks them as the layout says.
    std::vector<TControlLayout> InTabOrder = Layout.Controls;
    // Only the copy is sorted; LayoutControls stacks in the order of Layout.Controls. Controls
    // with equal TabOrder come in no fixed order.
    std::sort(InTabOrder.begin(), InTabOrder.end(),
              [](const TControlLayout& A, const TControlLayout& B) { return A.TabOrder < B.TabOrder; });
    for (const auto& C : InTabOrder) {
        const bool IsMemo = C.Id == IdMemoError;
        // The 10 by 10 size is provisional, until LayoutControls runs. Any id but IdMemoError
        // makes a push button.
        const HWND H = CreateWindowExW(IsMemo ? WS_EX_CLIENTEDGE : 0, IsMemo ? WC_EDITW : WC_BUTTONW, C.Caption.c_str(),
                                       WS_CHILD | WS_VISIBLE | WS_TABSTOP |
                                           (IsMemo ? (ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL) : BS_PUSHBUTTON),
                                       0, 0, 10, 10, Window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(C.Id)),
                                       GetModuleHandleW(nullptr), nullptr);
        Controls[C.Id] = H;
    }
    CreateFonts();

    // Must precede LayoutControls, which measures the client area set here.
    CorvelUtils::PlaceWindowForDpi(Window, Layout.Left, Layout.Top, Layout.ClientWidth, Layout.ClientHeight, Dpi());
    LayoutControls();
    FormCreate();
}

void TStarterForm::FormCreate() { CorvelUtils::SetWindowIcons(Window, L"MAINICON"); }

HWND TStarterForm::Control(TStarterControlId Id) const
{
    const auto It = Controls.find(Id);
    return It == Controls.end() ? nullptr : It->second;
}

void TStarterForm::CreateFonts()
{
    for (const auto& C : Layout.Controls) {
        // The map has to keep the font: WM_SETFONT hands over no ownership, and the control draws
        // with it from then on.
        Fonts[C.Id] = CorvelUtils::CreateUiFont({false, false, nullptr, C.FontHeight}, Dpi());
        SendMessageW(Control(C.Id), WM_SETFONT, reinterpret_cast<WPARAM>(Fonts[C.Id].Get()), TRUE);
    }
}

void TStarterForm::LayoutControls()
{
    RECT Client;
    GetClientRect(Window, &Client);
    const int Gap = Scale(Layout.Gap);
    std::vector<CorvelWindowKit::TStackItem> Items;
    for (const auto& C : Layout.Controls) {
        const bool AtBottom = C.Placement == TPlacement::DockBottom;
        Items.push_back({Gap, 0, !AtBottom, AtBottom});
    }
    // Items, Layout.Controls and Result.Rects share one index, so none may be skipped or
    // reordered.
    const auto Result =
        CorvelWindowKit::LayoutStack(Items, {Client.right, Client.bottom, Gap, Gap, 0},
                                     [&](std::size_t Index, int) { return Scale(Layout.Controls[Index].Height); });
    for (std::size_t I = 0; I < Layout.Controls.size(); ++I) {
        const auto& R = Result.Rects[I];
        // A window too small for its gaps can give a negative extent; -5 becomes 0.
        MoveWindow(Control(Layout.Controls[I].Id), R.Left, R.Top, std::max(0, R.Width), std::max(0, R.Height), TRUE);
    }
}

bool TStarterForm::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

bool TStarterForm::OnChildMessage(UINT Msg, WPARAM W, LPARAM, LRESULT& Result)
{
    if (Msg != WM_COMMAND)
        return false;
    // Other notifications, such as the memo's, are dropped but still reported as handled.
    if (HIWORD(W) == BN_CLICKED)
        OnCommand(LOWORD(W));
    Result = 0;
    return true;
}

LRESULT TStarterForm::HandleMessage(UINT Msg, WPARAM W, LPARAM L)
{
    LRESULT Result = 0;
    // True from an override also skips the layout on WM_SIZE and the minimum size below.
    if (OnMessage(Msg, W, L, Result))
        return Result;
    switch (Msg) {
    case WM_SIZE:
        LayoutControls();
        return 0;
    case WM_GETMINMAXINFO: {
        // Small enough to move out of the way, large enough for both buttons and their gaps.
        auto* Info = reinterpret_cast<MINMAXINFO*>(L);
        // The minimum covers the whole window, frame and caption included.
        Info->ptMinTrackSize.x = Scale(200);
        Info->ptMinTrackSize.y = Scale(220);
        return 0;
    }
    }
    return TWindow::HandleMessage(Msg, W, L);
}

} // namespace CorvelStarter
