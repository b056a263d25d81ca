#pragma once
// Where a top-level window goes on its monitor: centred in the work area (the screen less the
// taskbar) at its designed size when that fits, otherwise as large as the work area, so that it
// always lies entirely inside it. What the client area then lacks of its designed height is
// given up by the parts that can give way (a text that scrolls, a big button); below the
// window's least size its content scrolls. Portable, so the rule is tested natively; sizes in
// pixels at the window's DPI unless named "96".
namespace CorvelWindowKit {

struct TScreenRect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TScreenRect&) const = default;
};

struct TFitRequest {
    int ClientWidth96 = 0, ClientHeight96 = 0;       // as designed
    int MinClientWidth96 = 0, MinClientHeight96 = 0; // the least at which nothing must scroll
    int FrameWidth = 0, FrameHeight = 0;             // what the frame and caption add, at Dpi
    unsigned Dpi = 96;
    TScreenRect WorkArea;
};

struct TFitResult {
    TScreenRect Window;
    int ClientWidth = 0, ClientHeight = 0;
    // How much of the designed client height the parts that give way give up.
    int GivenHeight = 0;
    // The client area is lower than the least height: the content scrolls.
    bool Scrolls = false;
};

int ScaleTo(int Pixels96, unsigned Dpi);

TFitResult FitWindow(const TFitRequest& Request);

// Window made no larger than Area and moved the least way into it: for a window the person
// moved or sized, when its monitor's scale or work area changed.
TScreenRect KeepInside(const TScreenRect& Window, const TScreenRect& Area);

// True when Window lies entirely inside Area.
bool LiesInside(const TScreenRect& Window, const TScreenRect& Area);

// Windows' "Make text bigger" (Accessibility's TextScaleFactor, 100 to 225 percent): a value out
// of that range, or none, is 100.
int TextScalePercent(unsigned long Stored, bool Present);
// The character height at 96 DPI of a font whose table asks Wanted96 (0: the message font, which
// is MessageFont96 high as Windows reports it) at a text scale of Percent. A height of the
// program's own grows with the scale; the message font is taken as Windows gives it once it is at
// least the scaled size of Windows' usual 12 pixels (Windows scales it itself), else scaled here.
int ScaledCharHeight96(int Wanted96, int MessageFont96, int Percent);

} // namespace CorvelWindowKit
