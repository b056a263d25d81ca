#include "Window_win.h"

#include "WinUi_win.h"

#include <set>
#include <stdexcept>
#include <string>

namespace CorvelWindowKit {

namespace {

const wchar_t* const CONTAINER_CLASS = L"CorvelContainer";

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
    return Msg == WM_COMMAND || Msg == WM_CTLCOLORSTATIC || Msg == WM_CTLCOLOREDIT || Msg == WM_SETCURSOR;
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

void TWindow::CreateTopLevel(const wchar_t* ClassName, const wchar_t* Caption, DWORD Style, DWORD ExStyle, HWND Owner,
                             int Left96, int Top96, int ClientWidth96, int ClientHeight96)
{
    RegisterWindowClass(ClassName, &TWindow::WindowProc);
    RegisterWindowClass(CONTAINER_CLASS, &TWindow::ContainerProc);
    Window = CreateWindowExW(ExStyle, ClassName, Caption, Style, Left96, Top96, ClientWidth96, ClientHeight96, Owner,
                             nullptr, GetModuleHandleW(nullptr), this);
    if (!Window)
        throw std::runtime_error("A window could not be created.");
    CurrentDpi = CorvelUtils::DpiOfWindow(Window);
    Created = true;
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
    SetWindowPos(Window, nullptr, Suggested.left, Suggested.top, Suggested.right - Suggested.left,
                 Suggested.bottom - Suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    LayoutControls();
    InvalidateRect(Window, nullptr, TRUE);
}

LRESULT CALLBACK TWindow::WindowProc(HWND H, UINT Msg, WPARAM W, LPARAM L)
{
    if (Msg == WM_NCCREATE) {
        auto* Created = static_cast<TWindow*>(reinterpret_cast<CREATESTRUCTW*>(L)->lpCreateParams);
        SetWindowLongPtrW(H, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(Created));
    }
    auto* Object = reinterpret_cast<TWindow*>(GetWindowLongPtrW(H, GWLP_USERDATA));
    // Until CreateWindowExW has returned, the object is not ready for its own messages.
    if (!Object || !Object->Created)
        return DefWindowProcW(H, Msg, W, L);
    if (Msg == WM_DPICHANGED) {
        Object->DpiChanged(HIWORD(W), *reinterpret_cast<const RECT*>(L));
        return 0;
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
