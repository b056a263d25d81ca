#include "WindowFit.h"

#include <algorithm>

namespace CorvelWindowKit {

int ScaleTo(int Pixels96, unsigned Dpi)
{
    // Rounded to the nearest pixel, as MulDiv does.
    const long long Scaled = static_cast<long long>(Pixels96) * Dpi;
    // Division truncates towards zero, so negatives are rounded by magnitude: -5 at DPI 144 is
    // -720 and gives -8, where adding 48 directly would give -7.
    return static_cast<int>(Scaled >= 0 ? (Scaled + 48) / 96 : -((-Scaled + 48) / 96));
}

TFitResult FitWindow(const TFitRequest& R)
{
    const TScreenRect& Work = R.WorkArea;
    const int Width = std::min(ScaleTo(R.ClientWidth96, R.Dpi) + R.FrameWidth, std::max(0, Work.Width()));
    const int Height = std::min(ScaleTo(R.ClientHeight96, R.Dpi) + R.FrameHeight, std::max(0, Work.Height()));
    TFitResult Fit;
    Fit.Window.Left = Work.Left + (Work.Width() - Width) / 2;
    Fit.Window.Top = Work.Top + (Work.Height() - Height) / 2;
    Fit.Window.Right = Fit.Window.Left + Width;
    Fit.Window.Bottom = Fit.Window.Top + Height;
    Fit.ClientWidth = std::max(0, Width - R.FrameWidth);
    Fit.ClientHeight = std::max(0, Height - R.FrameHeight);
    // Designed 600 at DPI 144 is 900; with a frame of 40 and a work area 800 high the client gets
    // 760, so 140 is given up.
    Fit.GivenHeight = ScaleTo(R.ClientHeight96, R.Dpi) - Fit.ClientHeight;
    Fit.Scrolls =
        Fit.ClientHeight < ScaleTo(R.MinClientHeight96, R.Dpi) || Fit.ClientWidth < ScaleTo(R.MinClientWidth96, R.Dpi);
    return Fit;
}

TScreenRect KeepInside(const TScreenRect& Window, const TScreenRect& Area)
{
    const int Width = std::min(Window.Width(), Area.Width());
    const int Height = std::min(Window.Height(), Area.Height());
    // Width was limited first because std::clamp needs its upper bound not below the lower: 900 to
    // 1100 in 0 to 1000 moves to 800.
    const int Left = std::clamp(Window.Left, Area.Left, Area.Right - Width);
    const int Top = std::clamp(Window.Top, Area.Top, Area.Bottom - Height);
    return {Left, Top, Left + Width, Top + Height};
}

int TextScalePercent(unsigned long Stored, bool Present)
{
    return Present && Stored >= 100 && Stored <= 225 ? static_cast<int>(Stored) : 100;
}

int ScaledCharHeight96(int Wanted96, int MessageFont96, int Percent)
{
    const auto Scaled = [Percent](int Height) { return (Height * Percent + 50) / 100; };
    if (Wanted96 > 0)
        return Scaled(Wanted96);
    constexpr int USUAL_MESSAGE_HEIGHT = 12;
    return MessageFont96 >= Scaled(USUAL_MESSAGE_HEIGHT) ? MessageFont96 : Scaled(MessageFont96);
}

bool LiesInside(const TScreenRect& Window, const TScreenRect& Area)
{
    return Window.Left >= Area.Left && Window.Top >= Area.Top && Window.Right <= Area.Right &&
           Window.Bottom <= Area.Bottom;
}

} // namespace CorvelWindowKit
