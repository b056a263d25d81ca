#pragma once
// Which colours a control's text and background take: the person's system colours for each kind
// of background (their high-contrast theme among them), and a colour of the program's own only
// where high contrast is off. Portable, so the choice is tested without Windows.
#include "ControlTable.h"

#include <cstdint>

namespace CorvelWindowKit {

// Windows' system colour numbers (GetSysColor's COLOR_...).
enum class TSysColour : int { Window = 5, WindowText = 8, BtnFace = 15, GrayText = 17, BtnText = 18, HotLight = 26 };

struct TTextColours {
    // Fixed: the program's own colours (TextRgb on BackRgb); else the system colours named.
    bool Fixed = false;
    std::uint32_t TextRgb = 0, BackRgb = 0; // 0x00BBGGRR, as COLORREF
    TSysColour Text = TSysColour::BtnText, Back = TSysColour::BtnFace;
    bool operator==(const TTextColours&) const = default;
};

TTextColours ColoursFor(TKind Kind, bool Enabled, bool HighContrast);

} // namespace CorvelWindowKit
