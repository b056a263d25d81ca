#pragma once
// Small pieces both programs' windows share: DPI scaling, fonts, the message pump.
#include "Win32Handle_win.h"

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace CorvelUtils {

inline int ScaleForDpi(int Pixels96, UINT Dpi) { return MulDiv(Pixels96, static_cast<int>(Dpi), 96); }

UINT DpiOfWindow(HWND Window);

// Puts Window at (Left, Top) with a client area of Width x Height, all given in pixels at
// 96 DPI and scaled to Dpi; the frame comes from the window's own styles.
void PlaceWindowForDpi(HWND Window, int Left, int Top, int Width, int Height, UINT Dpi);

using TFont = TGdiObject<HFONT>;

struct TFontSpec {
    bool Bold = false;
    bool Underline = false;
    const wchar_t* Face = nullptr; // nullptr: the system's message font
    int CharHeight96 = 0;          // character height without internal leading; 0: the message font's
    bool FixedPitch = false;       // fall back to a fixed-pitch face when Face is missing
};

// Gives Window the big and small images of the program's icon group Name.
void SetWindowIcons(HWND Window, const wchar_t* Name);

TFont CreateUiFont(const TFontSpec& Wanted, UINT Dpi);

// Height of Text drawn with Font, wrapped at Width pixels.
int MeasureTextHeight(HWND Window, HFONT Font, const std::wstring& Text, int Width);

// When the keyboard focus is nowhere, or on a control that was disabled or hidden, moves it to
// the first of Candidates that is enabled and shown.
void KeepFocusUsable(std::initializer_list<HWND> Candidates);

// Handles every pending message of this thread, through the dialog manager of the active
// window so keyboard use keeps working during long operations. A WM_QUIT taken here is
// put back for the main loop.
// PreTranslate, when given, sees each message first and returns true when it handled it.
void PumpPendingMessages(const std::function<bool(MSG&)>& PreTranslate = {});

} // namespace CorvelUtils
