#include "Window_win.h"

#include "WinUi_win.h"

#include <memory>
#include <set>
#include "CorvelErrors.h"
#include <string>

namespace CorvelWindowKit {

namespace {

const wchar_t* const CONTAINER_CLASS = L"CorvelContainer";
// Work posted from another thread; LPARAM owns a std::function<void()>.
constexpr UINT WM_RUN_POSTED = WM_APP + 0x3F0;

TScreenRect ScreenRectOf(const RECT& R) { return {R.left, R.top, R.right, R.bottom}; }

} // namespace

void RegisterWindowClass(const wchar_t* ClassName, WNDPROC Procedure)
{
    static std::set<std::wstring> Registered;
    if (!Registered.insert(ClassName).second)
        return;
    WNDCLASSEXW Class{};
    Class.cbSize = sizeof(Class);
    Class.hInstance = GetModuleHandleW(nullptr);
    Class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    Class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    Class.lpfnWndProc = Procedure;
    Class.lpszClassName = ClassName;
    RegisterClassExW(&Class);
}

bool IsChildNotification(UINT Msg)
{
    return Msg == WM_COMMAND || Msg == WM_NOTIFY || Msg == WM_CTLCOLORSTATIC || Msg == WM_CTLCOLOREDIT;
}

TWindow* TWindow::FromHandle(HWND H)
{
    if (!H)
        return nullptr;
    // Only windows of our classes hold an object in their user data.
    if (reinterpret_cast<WNDPROC>(GetClassLongPtrW(H, GCLP_WNDPROC)) != &TWindow::WindowProc)
        return nullptr;
    return reinterpret_cast<TWindow*>(GetWindowLongPtrW(H, GWLP_USERDATA));
}

bool TWindow::PreTranslate(MSG& Msg)
{
    if (TWindow* Object = Msg.hwnd ? FromHandle(GetAncestor(Msg.hwnd, GA_ROOT)) : nullptr)
        return Object->PreTranslateMessage(Msg);
    // A window not of ours (a message box, a common dialog) runs its own loop; none comes here.
    return false;
}

int TWindow::RunMessageLoop()
{
    MSG Msg;
    while (GetMessageW(&Msg, nullptr, 0, 0) > 0) {
        if (PreTranslate(Msg))
            continue;
        TranslateMessage(&Msg);
        DispatchMessageW(&Msg);
    }
    return static_cast<int>(Msg.wParam);
}

bool TWindow::RunModal()
{
    ModalEnded = false;
    MSG Msg;
    while (!ModalEnded) {
        if (GetMessageW(&Msg, nullptr, 0, 0) <= 0) {
            PostQuitMessage(static_cast<int>(Msg.wParam));
            return false;
        }
        if (PreTranslate(Msg))
            continue;
        TranslateMessage(&Msg);
        DispatchMessageW(&Msg);
    }
    return true;
}

void TWindow::PumpPendingMessages() { CorvelUtils::PumpPendingMessages(&TWindow::PreTranslate); }

bool TWindow::PostToWindow(HWND Target, std::function<void()> Work)
{
    auto Owned = std::make_unique<std::function<void()>>(std::move(Work));
    if (!PostMessageW(Target, WM_RUN_POSTED, 0, reinterpret_cast<LPARAM>(Owned.get())))
        return false;
    Owned.release();
    return true;
}

bool TWindow::PreTranslateMessage(MSG& Msg) { return IsDialogMessageW(Window, &Msg) != FALSE; }

void TWindow::CreateTopLevel(const wchar_t* ClassName, const wchar_t* Caption, DWORD Style, DWORD ExStyle, HWND Owner,
                             const TDesignedSize& Size)
{
    RegisterWindowClass(ClassName, &TWindow::WindowProc);
    RegisterWindowClass(CONTAINER_CLASS, &TWindow::ContainerProc);
    Designed = Size;
    // Made on the monitor where it will be shown, so that it has that monitor's DPI from the start.
    const TScreenRect Work = CorvelUtils::WorkAreaWherePersonWorks();
    Window = CreateWindowExW(ExStyle, ClassName, Caption, Style, Work.Left, Work.Top, Size.Width, Size.Height, Owner,
                             nullptr, GetModuleHandleW(nullptr), this);
    if (!Window)
        throw CorvelUtils::ECorvelError("A window could not be created.");
    CurrentDpi = CorvelUtils::DpiOfWindow(Window);
    FitInto(Work);
    Created = true;
}

void TWindow::FitInto(const TScreenRect& WorkArea)
{
    const SIZE Frame = CorvelUtils::FrameSizeForDpi(Window, CurrentDpi);
    Place(FitWindow({Designed.Width, Designed.Height, Designed.MinWidth, Designed.MinHeight, static_cast<int>(Frame.cx),
                     static_cast<int>(Frame.cy), CurrentDpi, WorkArea})
              .Window);
}

void TWindow::Place(const TScreenRect& R)
{
    SetWindowPos(Window, nullptr, R.Left, R.Top, R.Width(), R.Height(),
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

HWND TWindow::CreateContainer(HWND Parent, int Id, DWORD ExStyle, DWORD Style, const wchar_t* Text)
{
    return CreateWindowExW(ExStyle, CONTAINER_CLASS, Text, Style | WS_CHILD, 0, 0, 10, 10, Parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), GetModuleHandleW(nullptr), nullptr);
}

int TWindow::Scale(int Pixels96) const { return CorvelUtils::ScaleForDpi(Pixels96, CurrentDpi); }

LRESULT TWindow::HandleMessage(UINT Msg, WPARAM W, LPARAM L) { return DefWindowProcW(Window, Msg, W, L); }

bool TWindow::OnChildMessage(UINT, WPARAM, LPARAM, LRESULT&) { return false; }

void TWindow::DpiChanged(UINT NewDpi, const RECT& Suggested)
{
    CurrentDpi = NewDpi;
    CreateFonts();
    // Where the system suggests (under the cursor when the window is dragged), within the work
    // area of the monitor it is moving to.
    Place(KeepInside(ScreenRectOf(Suggested), CorvelUtils::WorkAreaAt(Suggested)));
    LayoutControls();
    InvalidateRect(Window, nullptr, TRUE);
}

void TWindow::KeepInsideWorkArea()
{
    RECT Now;
    GetWindowRect(Window, &Now);
    const TScreenRect Kept = KeepInside(ScreenRectOf(Now), CorvelUtils::WorkAreaAt(Now));
    if (!(Kept == ScreenRectOf(Now)))
        Place(Kept);
}

LRESULT CALLBACK TWindow::WindowProc(HWND H, UINT Msg, WPARAM W, LPARAM L)
{
    if (Msg == WM_NCCREATE) {
        auto* Created = static_cast<TWindow*>(reinterpret_cast<CREATESTRUCTW*>(L)->lpCreateParams);
        SetWindowLongPtrW(H, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Created));
    }
    auto* Object = reinterpret_cast<TWindow*>(GetWindowLongPtrW(H, GWLP_USERDATA));
    if (Msg == WM_RUN_POSTED) {
        const std::unique_ptr<std::function<void()>> Work(reinterpret_cast<std::function<void()>*>(L));
        (*Work)();
        return 0;
    }
    // Until CreateWindowExW has returned, the object is not ready for its own messages.
    if (!Object || !Object->Created)
        return DefWindowProcW(H, Msg, W, L);
    switch (Msg) {
    case WM_DPICHANGED:
        Object->DpiChanged(HIWORD(W), *reinterpret_cast<const RECT*>(L));
        return 0;
    case WM_NEXTDLGCTL:
        // As a dialog does: to the control named, or to the next (W 0) or the previous tab stop.
        if (LOWORD(L)) {
            SetFocus(reinterpret_cast<HWND>(W));
        } else if (const HWND Next = GetNextDlgTabItem(H, GetFocus(), W != 0)) {
            SetFocus(Next);
            if (SendMessageW(Next, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
                SendMessageW(Next, EM_SETSEL, 0, -1);
        }
        return 0;
    case WM_SETTINGCHANGE:
        if (W == SPI_SETWORKAREA)
            Object->KeepInsideWorkArea();
        // The person made text bigger or smaller: the fonts at the new size, laid out anew.
        if (W == SPI_SETNONCLIENTMETRICS) {
            Object->CreateFonts();
            Object->LayoutControls();
        }
        // A high-contrast theme switched on or off: every text takes the new colours.
        if (W == SPI_SETHIGHCONTRAST)
            RedrawWindow(H, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
        break;
    case WM_SYSCOLORCHANGE:
    case WM_THEMECHANGED:
        // The common controls learn of new colours only from their top-level window.
        EnumChildWindows(
            H,
            [](HWND Child, LPARAM Message) {
                SendMessageW(Child, static_cast<UINT>(Message), 0, 0);
                return TRUE;
            },
            static_cast<LPARAM>(Msg));
        RedrawWindow(H, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
        break;
    case WM_DISPLAYCHANGE:
        Object->KeepInsideWorkArea();
        break;
    case WM_ACTIVATE:
        // As a dialog does: the control that had the keyboard focus gets it back when the window
        // is active again (after a question box, or after the person worked elsewhere).
        if (LOWORD(W) == WA_INACTIVE) {
            if (const HWND Focus = GetFocus(); Focus && IsChild(H, Focus))
                Object->FocusBeforeLeaving = Focus;
        } else if (Object->FocusBeforeLeaving && IsWindow(Object->FocusBeforeLeaving) &&
                   IsChild(H, Object->FocusBeforeLeaving) && IsWindowVisible(Object->FocusBeforeLeaving) &&
                   IsWindowEnabled(Object->FocusBeforeLeaving)) {
            SetFocus(Object->FocusBeforeLeaving);
            return 0;
        }
        break;
    }
    if (IsChildNotification(Msg)) {
        LRESULT Result = 0;
        if (Object->OnChildMessage(Msg, W, L, Result))
            return Result;
    }
    return Object->HandleMessage(Msg, W, L);
}

LRESULT CALLBACK TWindow::ContainerProc(HWND H, UINT Msg, WPARAM W, LPARAM L)
{
    // A multi-line text posts WM_CLOSE to its parent on Esc; a container that passed it to
    // DefWindowProc would be destroyed with its controls. Esc there is the window's Esc.
    if (Msg == WM_CLOSE) {
        if (const HWND Root = GetAncestor(H, GA_ROOT); Root && Root != H)
            SendMessageW(Root, WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
        return 0;
    }
    // A multi-line text hands Tab and Shift+Tab to its parent: the window moves the focus on.
    if (Msg == WM_NEXTDLGCTL) {
        if (const HWND Root = GetAncestor(H, GA_ROOT); Root && Root != H)
            return SendMessageW(Root, WM_NEXTDLGCTL, W, L);
        return 0;
    }
    if (IsChildNotification(Msg)) {
        if (TWindow* Object = FromHandle(GetAncestor(H, GA_ROOT))) {
            LRESULT Result = 0;
            if (Object->OnChildMessage(Msg, W, L, Result))
                return Result;
        }
    }
    return DefWindowProcW(H, Msg, W, L);
}

} // namespace CorvelWindowKit
