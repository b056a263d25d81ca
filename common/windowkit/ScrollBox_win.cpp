/*
 * Scrolls a tall content window inside a lower box by moving it to a negative top equal to the
 * scroll position. Fit finds the height the content needs and hands it to Place, which sizes both
 * windows and the scroll bar. The bar, the wheel and ShowControl all move the content through
 * ScrollTo, which keeps the position in range. The box and its content must exist before Fit is
 * called.
 */
#include "ScrollBox_win.h"

#include "WinUi_win.h"

#include <windowsx.h>

#include <algorithm>

namespace CorvelWindowKit {

namespace {

const wchar_t* const SCROLLBOX_CLASS = L"CorvelScrollBox";
constexpr int LINE_SCROLL = 20; // pixels at 96 DPI per arrow click or wheel line

bool IsStaticText(HWND Window)
{
    wchar_t Class[16] = {};
    GetClassNameW(Window, Class, 16);
    return lstrcmpiW(Class, L"Static") == 0;
}

} // namespace

void TScrollBox::CreateBox(HWND Parent, int Id)
{
    RegisterWindowClass(SCROLLBOX_CLASS, &TScrollBox::BoxProc);
    Box = CreateWindowExW(WS_EX_CONTROLPARENT, SCROLLBOX_CLASS, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 10,
                          10, Parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), GetModuleHandleW(nullptr),
                          nullptr);
    // Messages sent during CreateWindowExW find no object yet, and BoxProc passes them to
    // DefWindowProcW. The window keeps this raw address, so the object must stay where it is.
    SetWindowLongPtrW(Box, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

void TScrollBox::Fit(int Left, int Top, int Width, int Height, const std::function<int(int, int)>& LayOut)
{
    if (const int Needed = LayOut(Width, Height); Needed <= Height)
        return Place(Left, Top, Width, Height, Height, false);
    // Beside the scroll bar the texts wrap narrower and may need more: laid out again at that.
    const int Narrow = Width - GetSystemMetrics(SM_CXVSCROLL);
    int ContentHeight = LayOut(Narrow, Height);
    // Laid out again at the height just found, so that the final layout has the whole content
    // height to work with; the larger of the two results counts.
    ContentHeight = std::max(ContentHeight, LayOut(Narrow, std::max(ContentHeight, Height)));
    Place(Left, Top, Width, Height, std::max(ContentHeight, Height), ContentHeight > Height);
}

void TScrollBox::ShowControl(HWND Control)
{
    if (!Control || !IsChild(Content, Control))
        return;
    RECT R;
    GetWindowRect(Control, &R);
    // With the text that describes it: the labels right after it, up to the next control.
    for (HWND Next = GetWindow(Control, GW_HWNDNEXT); Next && IsWindowVisible(Next) && IsStaticText(Next);
         Next = GetWindow(Next, GW_HWNDNEXT)) {
        RECT Label;
        GetWindowRect(Next, &Label);
        R.bottom = std::max(R.bottom, Label.bottom);
    }
    MapWindowPoints(nullptr, Content, reinterpret_cast<POINT*>(&R), 2);
    const int Visible = VisibleHeight();
    const int Margin = CorvelUtils::ScaleForDpi(LINE_SCROLL / 2, CorvelUtils::DpiOfWindow(Box));
    // R is in content coordinates, like the scroll position. With 300 pixels visible from 0 and a
    // margin of 10, a control from 350 to 380 scrolls to min(340, 90) = 90. One from 350 to 700
    // scrolls to 340: when it is too tall to fit, its top wins.
    if (R.top < ScrollPosition)
        ScrollTo(R.top - Margin);
    else if (R.bottom > ScrollPosition + Visible)
        ScrollTo(std::min(R.top - Margin, R.bottom + Margin - Visible));
}

int TScrollBox::VisibleHeight() const
{
    RECT R;
    GetClientRect(Box, &R);
    return R.bottom;
}

void TScrollBox::Place(int Left, int Top, int Width, int Height, int NewContentHeight, bool Scrolls)
{
    // The bar is there only while the content scrolls; the box's client area is then narrower.
    ShowScrollBar(Box, SB_VERT, Scrolls ? TRUE : FALSE);
    MoveWindow(Box, Left, Top, Width, Height, TRUE);
    ContentHeight = std::max(NewContentHeight, Height);
    if (!Scrolls)
        ScrollPosition = 0;
    RECT Client;
    GetClientRect(Box, &Client);
    MoveWindow(Content, 0, -ScrollPosition, Client.right, ContentHeight, TRUE);
    // Measured after the bar and the box have changed. A box that grew lowers the furthest
    // position, so the old one is clamped and the content moved again below.
    const int Visible = VisibleHeight();
    ScrollPosition = std::clamp(ScrollPosition, 0, std::max(0, ContentHeight - Visible));
    // Windows lets the thumb reach the maximum less the page plus one: for 800 pixels of content
    // and 300 visible, 799 - 300 + 1 = 500, the same limit as the clamp's.
    SCROLLINFO Info{sizeof(Info),
                    SIF_RANGE | SIF_PAGE | SIF_POS,
                    0,
                    ContentHeight - 1,
                    static_cast<UINT>(Visible),
                    ScrollPosition,
                    0};
    SetScrollInfo(Box, SB_VERT, &Info, TRUE);
    SetWindowPos(Content, nullptr, 0, -ScrollPosition, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TScrollBox::ScrollTo(int Position)
{
    ScrollPosition = std::clamp(Position, 0, std::max(0, ContentHeight - VisibleHeight()));
    SetScrollPos(Box, SB_VERT, ScrollPosition, TRUE);
    SetWindowPos(Content, nullptr, 0, -ScrollPosition, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool TScrollBox::TakeWheel(const MSG& Msg)
{
    if (Msg.message != WM_MOUSEWHEEL || !Box)
        return false;
    const POINT P{GET_X_LPARAM(Msg.lParam), GET_Y_LPARAM(Msg.lParam)};
    RECT R;
    GetWindowRect(Box, &R);
    if (!PtInRect(&R, P))
        return false;
    SendMessageW(Box, WM_MOUSEWHEEL, Msg.wParam, Msg.lParam);
    return true;
}

LRESULT CALLBACK TScrollBox::BoxProc(HWND H, UINT Msg, WPARAM W, LPARAM L)
{
    auto* Self = reinterpret_cast<TScrollBox*>(GetWindowLongPtrW(H, GWLP_USERDATA));
    if (Self && (Msg == WM_VSCROLL || Msg == WM_MOUSEWHEEL)) {
        const int Line = CorvelUtils::ScaleForDpi(LINE_SCROLL, CorvelUtils::DpiOfWindow(H));
        if (Msg == WM_MOUSEWHEEL) {
            // Multiplied before dividing, so that part of a notch counts too: at 96 DPI a delta of
            // 120 scrolls 60 pixels, and one of 40 scrolls 20.
            Self->ScrollTo(Self->ScrollPosition - GET_WHEEL_DELTA_WPARAM(W) * 3 * Line / WHEEL_DELTA);
            return 0;
        }
        int Position = Self->ScrollPosition;
        switch (LOWORD(W)) {
        case SB_LINEUP:
            Position -= Line;
            break;
        case SB_LINEDOWN:
            Position += Line;
            break;
        case SB_PAGEUP:
            Position -= Self->VisibleHeight();
            break;
        case SB_PAGEDOWN:
            Position += Self->VisibleHeight();
            break;
        case SB_TOP:
            Position = 0;
            break;
        case SB_BOTTOM:
            Position = Self->ContentHeight;
            break;
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION: {
            SCROLLINFO Info{};
            Info.cbSize = sizeof(Info);
            // The message itself carries only 16 bits of the thumb's position; the track position
            // has all 32.
            Info.fMask = SIF_TRACKPOS;
            GetScrollInfo(H, SB_VERT, &Info);
            Position = Info.nTrackPos;
            break;
        }
        }
        Self->ScrollTo(Position);
        return 0;
    }
    return DefWindowProcW(H, Msg, W, L);
}

} // namespace CorvelWindowKit
