#pragma once
// Small pieces both programs' windows share: DPI scaling, fonts, the message pump.
#include "Win32Handle_win.h"
#include "WindowFit.h"

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <string>

namespace CorvelUtils {

inline int ScaleForDpi(int Pixels96, UINT Dpi) { return MulDiv(Pixels96, static_cast<int>(Dpi), 96); }

UINT DpiOfWindow(HWND Window);

// The work area (the taskbar excluded) of the monitor where the person is working: the one
// with the foreground window, or else the one under the cursor.
CorvelWindowKit::TScreenRect WorkAreaWherePersonWorks();
// The work area of the monitor that holds most of Area.
CorvelWindowKit::TScreenRect WorkAreaAt(const RECT& Area);

// Moves Window, at its present size, to the centre of WorkArea, no larger than it.
void CentreInWorkArea(HWND Window, const CorvelWindowKit::TScreenRect& WorkArea);

// What Window's frame and caption add to its client area at Dpi, from its own styles.
SIZE FrameSizeForDpi(HWND Window, UINT Dpi);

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

// The text size the person chose in percent (Windows' "Make text bigger"), read now.
int TextScale();
// Wanted's font at Dpi and at the person's text size.
TFont CreateUiFont(const TFontSpec& Wanted, UINT Dpi);

// Height of Text drawn with Font, wrapped at Width pixels.
int MeasureTextHeight(HWND Window, HFONT Font, const std::wstring& Text, int Width);
// Width of Text on one line, drawn with Font.
int MeasureTextWidth(HWND Window, HFONT Font, const std::wstring& Text);
// The text a window or control shows now.
std::wstring WindowText(HWND Window);

// When the keyboard focus is nowhere, or on a control that was disabled or hidden, moves it to
// the first of Candidates that is enabled and shown.
void KeepFocusUsable(std::initializer_list<HWND> Candidates);

// Makes Control a live region: a screen reader speaks its new text when SetLiveText changes it,
// without the focus moving there (a status line). False when Windows' accessibility services
// could not be reached (COM not started on this thread, or none there): the text still shows.
bool MakeLiveRegion(HWND Control);
// Sets a live region's text and tells a screen reader it changed; nothing when it is the same.
// True when it changed.
bool SetLiveText(HWND Control, const std::wstring& Text);

// Handles every pending message of this thread, through the dialog manager of the active
// window so keyboard use keeps working during long operations. A WM_QUIT taken here is
// put back for the main loop.
// PreTranslate, when given, sees each message first and returns true when it handled it.
void PumpPendingMessages(const std::function<bool(MSG&)>& PreTranslate = {});

} // namespace CorvelUtils
