#include "StarterForm.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>

namespace CorvelStarter {

namespace {

const wchar_t* const FORM_CLASS = L"TCorvelStarterForm";

void RegisterFormClass()
{
    static bool Done = false;
    if (!Done)
        CorvelUtils::RegisterPlainWindowClass(FORM_CLASS);
    Done = true;
}

DWORD FormStyle(const TWindowLayout& L)
{
    if (L.Sizeable)
        return WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    return WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | WS_CLIPCHILDREN;
}

} // namespace

void TStarterForm::Create(HWND Owner)
{
    RegisterFormClass();
    const DWORD Style = FormStyle(Layout);
    const DWORD ExStyle = WS_EX_CONTROLPARENT | (Layout.Sizeable ? 0 : WS_EX_DLGMODALFRAME);
    Window = CreateWindowExW(ExStyle, FORM_CLASS, Layout.Caption, Style, Layout.Left, Layout.Top, Layout.ClientWidth,
                             Layout.ClientHeight, Owner, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!Window)
        throw std::runtime_error("A window of Corvel Starter could not be created.");
    SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
    if (!Layout.Sizeable) {
        // A fixed dialog frame: no minimise or maximise box.
        SetWindowLongPtrW(Window, GWL_STYLE, GetWindowLongPtrW(Window, GWL_STYLE) & ~(WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
    }
    Dpi = CorvelUtils::DpiOfWindow(Window);

    // Controls in tab order, so Tab walks them as the layout says.
    std::vector<TControlLayout> InTabOrder = Layout.Controls;
    std::sort(InTabOrder.begin(), InTabOrder.end(),
              [](const TControlLayout& A, const TControlLayout& B) { return A.TabOrder < B.TabOrder; });
    for (const auto& C : InTabOrder) {
        const bool IsMemo = C.Id == IdMemoError;
        const HWND H = CreateWindowExW(
            IsMemo ? WS_EX_CLIENTEDGE : 0, IsMemo ? WC_EDITW : WC_BUTTONW, C.Caption.c_str(),
            WS_CHILD | WS_VISIBLE | WS_TABSTOP | (IsMemo ? (ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL) : BS_PUSHBUTTON), 0, 0, 10, 10,
            Window, reinterpret_cast<HMENU>(static_cast<INT_PTR>(C.Id)), GetModuleHandleW(nullptr), nullptr);
        Controls[C.Id] = H;
    }
    CreateControlFonts();

    CorvelUtils::PlaceWindowForDpi(Window, Layout.Left, Layout.Top, Layout.ClientWidth, Layout.ClientHeight, Dpi);
    LayoutControls();
    FormCreate();
}

void TStarterForm::FormCreate()
{
    CorvelUtils::SetWindowIcons(Window, L"MAINICON");
}

HWND TStarterForm::Control(TStarterControlId Id) const
{
    const auto It = Controls.find(Id);
    return It == Controls.end() ? nullptr : It->second;
}

void TStarterForm::CreateControlFonts()
{
    for (const auto& C : Layout.Controls) {
        Fonts[C.Id] = CorvelUtils::CreateUiFont({false, false, nullptr, C.FontHeight}, Dpi);
        SendMessageW(Control(C.Id), WM_SETFONT, reinterpret_cast<WPARAM>(Fonts[C.Id].Get()), TRUE);
    }
}

void TStarterForm::LayoutControls()
{
    RECT Client;
    GetClientRect(Window, &Client);
    const int Gap = CorvelUtils::ScaleForDpi(Layout.Gap, Dpi);
    int BottomHeight = 0;
    for (const auto& C : Layout.Controls)
        if (C.Placement == TPlacement::DockBottom)
            BottomHeight = CorvelUtils::ScaleForDpi(C.Height, Dpi);
    for (const auto& C : Layout.Controls) {
        const TRect R = PlaceControl(C, Gap, BottomHeight, Client.right, Client.bottom);
        MoveWindow(Control(C.Id), R.Left, R.Top, std::max(0, R.Width), std::max(0, R.Height), TRUE);
    }
}

bool TStarterForm::OnMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

LRESULT CALLBACK TStarterForm::WindowProc(HWND H, UINT Msg, WPARAM W, LPARAM L)
{
    auto* Form = reinterpret_cast<TStarterForm*>(GetWindowLongPtrW(H, GWLP_USERDATA));
    if (!Form)
        return DefWindowProcW(H, Msg, W, L);
    LRESULT Result = 0;
    if (Form->OnMessage(Msg, W, L, Result))
        return Result;
    switch (Msg) {
    case WM_COMMAND:
        if (HIWORD(W) == BN_CLICKED)
            Form->OnCommand(LOWORD(W));
        return 0;
    case WM_SIZE:
        Form->LayoutControls();
        return 0;
    case WM_GETMINMAXINFO: {
        // Small enough to move out of the way, large enough for both buttons and their gaps.
        auto* Info = reinterpret_cast<MINMAXINFO*>(L);
        Info->ptMinTrackSize.x = CorvelUtils::ScaleForDpi(200, Form->Dpi);
        Info->ptMinTrackSize.y = CorvelUtils::ScaleForDpi(220, Form->Dpi);
        return 0;
    }
    case WM_DPICHANGED: {
        Form->Dpi = HIWORD(W);
        Form->CreateControlFonts();
        const RECT* Suggested = reinterpret_cast<const RECT*>(L);
        SetWindowPos(H, nullptr, Suggested->left, Suggested->top, Suggested->right - Suggested->left,
                     Suggested->bottom - Suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        Form->LayoutControls();
        return 0;
    }
    }
    return DefWindowProcW(H, Msg, W, L);
}

} // namespace CorvelStarter
