#include "WinUi_win.h"

namespace CorvelUtils {

UINT DpiOfWindow(HWND Window)
{
    using TGetDpiForWindow = UINT(WINAPI*)(HWND);
    static const auto GetDpi = reinterpret_cast<TGetDpiForWindow>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (GetDpi && Window) {
        if (const UINT Dpi = GetDpi(Window))
            return Dpi;
    }
    const TWindowDc Screen(nullptr);
    const int Dpi = GetDeviceCaps(Screen.Get(), LOGPIXELSY);
    return Dpi > 0 ? static_cast<UINT>(Dpi) : 96;
}

void PlaceWindowForDpi(HWND Window, int Left, int Top, int Width, int Height, UINT Dpi)
{
    RECT Frame{0, 0, ScaleForDpi(Width, Dpi), ScaleForDpi(Height, Dpi)};
    AdjustWindowRectEx(&Frame, static_cast<DWORD>(GetWindowLongPtrW(Window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(Window, GWL_EXSTYLE)));
    SetWindowPos(Window, nullptr, ScaleForDpi(Left, Dpi), ScaleForDpi(Top, Dpi), Frame.right - Frame.left,
                 Frame.bottom - Frame.top, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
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

TFont CreateUiFont(const TFontSpec& Wanted, UINT Dpi)
{
    NONCLIENTMETRICSW Metrics{};
    Metrics.cbSize = sizeof(Metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(Metrics), &Metrics, 0);
    LOGFONTW Font = Metrics.lfMessageFont;
    // The system metrics are for the system DPI; bring them to 96, then to this window's DPI.
    const int SystemDpi = GetDeviceCaps(TWindowDc(nullptr).Get(), LOGPIXELSY);
    Font.lfHeight = MulDiv(Font.lfHeight, static_cast<int>(Dpi), SystemDpi > 0 ? SystemDpi : 96);
    if (Wanted.CharHeight96 > 0)
        Font.lfHeight = -ScaleForDpi(Wanted.CharHeight96, Dpi);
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
    const std::wstring Sample = Text.empty() ? L"Ag" : Text;
    DrawTextW(Dc.Get(), Sample.c_str(), static_cast<int>(Sample.size()), &R, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
    return R.bottom - R.top;
}

void KeepFocusUsable(std::initializer_list<HWND> Candidates)
{
    const HWND Focus = GetFocus();
    if (Focus && IsWindowEnabled(Focus) && IsWindowVisible(Focus))
        return;
    for (const HWND Candidate : Candidates)
        if (IsWindowEnabled(Candidate) && IsWindowVisible(Candidate)) {
            SetFocus(Candidate);
            return;
        }
}

void PumpPendingMessages(const std::function<bool(MSG&)>& PreTranslate)
{
    MSG Msg;
    while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE)) {
        if (Msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(Msg.wParam));
            return;
        }
        if (PreTranslate && PreTranslate(Msg))
            continue;
        const HWND Active = GetActiveWindow();
        if (Active && IsDialogMessageW(Active, &Msg))
            continue;
        TranslateMessage(&Msg);
        DispatchMessageW(&Msg);
    }
}

} // namespace CorvelUtils
