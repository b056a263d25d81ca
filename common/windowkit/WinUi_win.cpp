#include "WinUi_win.h"

#include <oleacc.h>

#include <algorithm>
#include <cstdlib>

namespace CorvelUtils {

UINT DpiOfWindow(HWND Window)
{
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto GetDpi = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    // GetDpiForWindow returns 0 for an invalid handle, which leads on to the screen's DPI, and to
    // 96 if that fails too.
    if (GetDpi && Window) {
        if (const UINT Dpi = GetDpi(Window))
            return Dpi;
    }
    const TWindowDc Screen(nullptr);
    const int Dpi = GetDeviceCaps(Screen.Get(), LOGPIXELSY);
    return Dpi > 0 ? static_cast<UINT>(Dpi) : 96;
}

namespace {

CorvelWindowKit::TScreenRect WorkAreaOf(HMONITOR Monitor)
{
    MONITORINFO Info{};
    Info.cbSize = sizeof(Info);
    // The fallback is the primary monitor's work area; Info was zeroed, so if that call fails as
    // well the rectangle is empty.
    if (!Monitor || !GetMonitorInfoW(Monitor, &Info))
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &Info.rcWork, 0);
    return {Info.rcWork.left, Info.rcWork.top, Info.rcWork.right, Info.rcWork.bottom};
}

} // namespace

CorvelWindowKit::TScreenRect WorkAreaWherePersonWorks()
{
    if (const HWND Foreground = GetForegroundWindow(); Foreground && IsWindowVisible(Foreground))
        return WorkAreaOf(MonitorFromWindow(Foreground, MONITOR_DEFAULTTONEAREST));
    // Zeroed, so that a failed GetCursorPos leaves the origin, which lies on the primary monitor.
    POINT Cursor{};
    GetCursorPos(&Cursor);
    return WorkAreaOf(MonitorFromPoint(Cursor, MONITOR_DEFAULTTOPRIMARY));
}

CorvelWindowKit::TScreenRect WorkAreaAt(const RECT& Area)
{
    return WorkAreaOf(MonitorFromRect(&Area, MONITOR_DEFAULTTONEAREST));
}

void CentreInWorkArea(HWND Window, const CorvelWindowKit::TScreenRect& Work)
{
    RECT Now;
    GetWindowRect(Window, &Now);
    const int Width = Now.right - Now.left, Height = Now.bottom - Now.top;
    const int Left = Work.Left + (Work.Width() - Width) / 2, Top = Work.Top + (Work.Height() - Height) / 2;
    // A window 1200 wide in a work area from 0 to 1000 gets Left -100 above; KeepInside makes that
    // 0 and the width 1000.
    const auto Kept = CorvelWindowKit::KeepInside({Left, Top, Left + Width, Top + Height}, Work);
    SetWindowPos(Window, nullptr, Kept.Left, Kept.Top, Kept.Width(), Kept.Height(), SWP_NOZORDER | SWP_NOACTIVATE);
}

SIZE FrameSizeForDpi(HWND Window, UINT Dpi)
{
    using TAdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto AdjustForDpi = reinterpret_cast<TAdjustForDpi>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi")));
    const auto Style = static_cast<DWORD>(GetWindowLongPtrW(Window, GWL_STYLE));
    const auto ExStyle = static_cast<DWORD>(GetWindowLongPtrW(Window, GWL_EXSTYLE));
    // An empty client rectangle grows by just the frame: a result of {-8, -31, 8, 8} means 16 by
    // 39. The FALSE below leaves a menu bar uncounted.
    RECT Frame{0, 0, 0, 0};
    if (!AdjustForDpi || !AdjustForDpi(&Frame, Style, FALSE, ExStyle, Dpi))
        AdjustWindowRectEx(&Frame, Style, FALSE, ExStyle);
    return {Frame.right - Frame.left, Frame.bottom - Frame.top};
}

void SetWindowIcons(HWND Window, const wchar_t* Name)
{
    const HINSTANCE Instance = GetModuleHandleW(nullptr);
    const int Big = GetSystemMetrics(SM_CXICON), Small = GetSystemMetrics(SM_CXSMICON);
    // Shared images: the system keeps them for the life of the process.
    const auto BigIcon = LoadImageW(Instance, Name, IMAGE_ICON, Big, Big, LR_SHARED);
    const auto SmallIcon = LoadImageW(Instance, Name, IMAGE_ICON, Small, Small, LR_SHARED);
    SendMessageW(Window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(BigIcon));
    SendMessageW(Window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(SmallIcon));
}

int TextScale()
{
    DWORD Value = 0, Size = sizeof Value;
    const bool Present = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Accessibility", L"TextScaleFactor",
                                      RRF_RT_REG_DWORD, nullptr, &Value, &Size) == ERROR_SUCCESS;
    return CorvelWindowKit::TextScalePercent(Value, Present);
}

TFont CreateUiFont(const TFontSpec& Wanted, UINT Dpi)
{
    NONCLIENTMETRICSW Metrics{};
    Metrics.cbSize = sizeof(Metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(Metrics), &Metrics, 0);
    LOGFONTW Font = Metrics.lfMessageFont;
    // The system metrics are for the system DPI; bring them to 96, then to this window's DPI,
    // at the size of text the person chose.
    const int SystemDpi = std::max(GetDeviceCaps(TWindowDc(nullptr).Get(), LOGPIXELSY), 1);
    const int Percent = TextScale();
    if (Wanted.CharHeight96 > 0) {
        Font.lfHeight = -ScaleForDpi(CorvelWindowKit::ScaledCharHeight96(Wanted.CharHeight96, 0, Percent), Dpi);
    } else if (Percent == 100) {
        Font.lfHeight = MulDiv(Font.lfHeight, static_cast<int>(Dpi), SystemDpi);
    } else {
        // Its sign says whether it is the character's height or the cell's: kept.
        const int Message96 = MulDiv(std::abs(Font.lfHeight), 96, SystemDpi);
        const int Height96 = CorvelWindowKit::ScaledCharHeight96(0, Message96, Percent);
        Font.lfHeight = (Font.lfHeight < 0 ? -1 : 1) * ScaleForDpi(Height96, Dpi);
    }
    if (Wanted.Face)
        lstrcpynW(Font.lfFaceName, Wanted.Face, LF_FACESIZE);
    Font.lfWeight = Wanted.Bold ? FW_BOLD : FW_NORMAL;
    Font.lfUnderline = Wanted.Underline ? TRUE : FALSE;
    if (Wanted.FixedPitch)
        Font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    return TFont(CreateFontIndirectW(&Font));
}

int MeasureTextHeight(HWND Window, HFONT Font, const std::wstring& Text, int Width)
{
    const TWindowDc Dc(Window);
    const TSelection Selected(Dc.Get(), Font);
    RECT R{0, 0, Width, 0};
    // Empty text is measured as one line, so that the result is not a zero height.
    const std::wstring Sample = Text.empty() ? L"Ag" : Text;
    DrawTextW(Dc.Get(), Sample.c_str(), static_cast<int>(Sample.size()), &R, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    return R.bottom - R.top;
}

int MeasureTextWidth(HWND Window, HFONT Font, const std::wstring& Text)
{
    const TWindowDc Dc(Window);
    const TSelection Selected(Dc.Get(), Font);
    SIZE Size{};
    GetTextExtentPoint32W(Dc.Get(), Text.c_str(), static_cast<int>(Text.size()), &Size);
    return static_cast<int>(Size.cx);
}

std::wstring WindowText(HWND Window)
{
    std::wstring Text(static_cast<std::size_t>(GetWindowTextLengthW(Window)) + 1, L'\0');
    Text.resize(static_cast<std::size_t>(GetWindowTextW(Window, Text.data(), static_cast<int>(Text.size()))));
    return Text;
}

void KeepFocusUsable(std::initializer_list<HWND> Candidates)
{
    const HWND Focus = GetFocus();
    if (Focus && IsWindowEnabled(Focus) && IsWindowVisible(Focus))
        return;
    // A null candidate is passed over, as IsWindowEnabled fails for it; if none qualifies, the
    // focus stays as it is.
    for (const HWND Candidate : Candidates)
        if (IsWindowEnabled(Candidate) && IsWindowVisible(Candidate)) {
            SetFocus(Candidate);
            return;
        }
}

namespace {

// UI Automation's LiveSetting property and its value Assertive, which MinGW's headers lack.
const GUID LIVE_SETTING_PROPERTY = {0xc12bcd8e, 0x2a8e, 0x4950, {0x8a, 0xe7, 0x36, 0x25, 0x11, 0x1d, 0x58, 0xeb}};
constexpr LONG ASSERTIVE = 2;
constexpr DWORD EVENT_LIVE_REGION_CHANGED = 0x8019; // EVENT_OBJECT_LIVEREGIONCHANGED

} // namespace

bool MakeLiveRegion(HWND Control)
{
    IAccPropServices* Services = nullptr;
    if (FAILED(CoCreateInstance(CLSID_AccPropServices, nullptr, CLSCTX_INPROC_SERVER, IID_IAccPropServices,
                                reinterpret_cast<void**>(&Services))))
        return false;
    VARIANT Value{};
    Value.vt = VT_I4;
    Value.lVal = ASSERTIVE;
    const HRESULT Set =
        Services->SetHwndProp(Control, static_cast<DWORD>(OBJID_CLIENT), CHILDID_SELF, LIVE_SETTING_PROPERTY, Value);
    Services->Release();
    return SUCCEEDED(Set);
}

bool SetLiveText(HWND Control, const std::wstring& Text)
{
    if (WindowText(Control) == Text)
        return false;
    SetWindowTextW(Control, Text.c_str());
    NotifyWinEvent(EVENT_LIVE_REGION_CHANGED, Control, OBJID_CLIENT, CHILDID_SELF);
    return true;
}

void PumpPendingMessages(const std::function<bool(MSG&)>& PreTranslate)
{
    MSG Msg;
    while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
        if (Msg.message == WM_QUIT) {
            // The return matters too: going on with the loop would take the same WM_QUIT out again
            // without end.
            PostQuitMessage(static_cast<int>(Msg.wParam));
            return;
        }
        if (PreTranslate && PreTranslate(Msg))
            continue;
        // Asked anew for each message that gets here, because handling the last one may have
        // changed the active window.
        const HWND Active = GetActiveWindow();
        if (Active && IsDialogMessageW(Active, &Msg))
            continue;
        TranslateMessage(&Msg);
        DispatchMessageW(&Msg);
    }
}

} // namespace CorvelUtils
