#pragma once
// A picture decoded from bytes (a JPEG or anything else WIC reads) and the control that shows
// it stretched to fit, keeping its proportions, centred on the dialog face.
#include "Win32Handle_win.h"

#include <windows.h>

#include <cstddef>

namespace CorvelWindowKit {

class TPicture {
public:
    // False when the bytes are no picture WIC can read; the picture stays empty then.
    bool Decode(const void* Data, std::size_t Size);
    bool Empty() const { return !Bitmap; }

    // A child of Parent showing this picture; the picture must outlive the control.
    HWND CreateControl(HWND Parent, int Id);

private:
    static LRESULT CALLBACK ControlProc(HWND, UINT, WPARAM, LPARAM);
    void Paint(HWND Control) const;

    CorvelUtils::TGdiObject<HBITMAP> Bitmap;
    int Width = 0, Height = 0;
};

} // namespace CorvelWindowKit
