#include "TextColours.h"

namespace CorvelWindowKit {

TTextColours ColoursFor(TKind Kind, bool Enabled, bool HighContrast)
{
    TTextColours C;
    switch (Kind) {
    case TKind::LogMemo:
        // The log's own dark look, white on black, gives way to the person's colours.
        if (!HighContrast) {
            C.Fixed = true;
            C.TextRgb = 0x00FFFFFF;
            C.BackRgb = 0x00000000;
            return C;
        }
        [[fallthrough]];
    case TKind::Memo:
    case TKind::Edit:
        // A text to read or to type: on the window colour, not the dialog face.
        C.Text = TSysColour::WindowText;
        C.Back = TSysColour::Window;
        break;
    case TKind::LinkLabel:
        C.Text = TSysColour::HotLight;
        break;
    default:
        break;
    }
    if (!Enabled)
        C.Text = TSysColour::GrayText;
    return C;
}

} // namespace CorvelWindowKit
