/*
 * Decodes picture bytes through WIC into a 32-bit bitmap that the object keeps, and paints it in a
 * child window that finds the object by a pointer stored with the window. Painting reads the
 * bitmap afresh each time, so the control may be made before or after Decode. COM must be
 * initialised on the thread that decodes.
 */
#include "Picture_win.h"

#include "Window_win.h"

#include <shlwapi.h>
#include <wincodec.h>

#include <algorithm>

namespace CorvelWindowKit {

namespace {

const wchar_t* const PICTURE_CLASS = L"CorvelPicture";

} // namespace

bool TPicture::Decode(const void* Data, std::size_t Size)
{
    using CorvelUtils::TComPtr;
    TComPtr<IWICImagingFactory> Factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(Factory.Put()))))
        return false;
    TComPtr<IStream> Stream;
    *Stream.Put() = SHCreateMemStream(static_cast<const BYTE*>(Data), static_cast<UINT>(Size));
    TComPtr<IWICBitmapDecoder> Decoder;
    TComPtr<IWICBitmapFrameDecode> Frame;
    TComPtr<IWICFormatConverter> Converter;
    UINT W = 0, H = 0;
    // Each step needs the object the step before it made, and || stops at the first failure.
    if (!Stream ||
        FAILED(
            Factory->CreateDecoderFromStream(Stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, Decoder.Put())) ||
        FAILED(Decoder->GetFrame(0, Frame.Put())) || FAILED(Factory->CreateFormatConverter(Converter.Put())) ||
        FAILED(Converter->Initialize(Frame.Get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(Converter->GetSize(&W, &H)))
        return false;
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(Info.bmiHeader);
    Info.bmiHeader.biWidth = static_cast<LONG>(W);
    Info.bmiHeader.biHeight = -static_cast<LONG>(H); // top-down
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    void* Bits = nullptr;
    CorvelUtils::TGdiObject<HBITMAP> Decoded(CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0));
    // Rows of 32-bit pixels need no padding: a picture 100 wide and 50 high has a stride of 400
    // bytes and 20000 in all.
    if (!Decoded || FAILED(Converter->CopyPixels(nullptr, W * 4, W * H * 4, static_cast<BYTE*>(Bits))))
        return false;
    // The members are set only now, so a failed call leaves the bitmap and sizes as they were.
    Bitmap = std::move(Decoded);
    Width = static_cast<int>(W);
    Height = static_cast<int>(H);
    return true;
}

HWND TPicture::CreateControl(HWND Parent, int Id)
{
    RegisterWindowClass(PICTURE_CLASS, &TPicture::ControlProc);
    const HWND Control =
        CreateWindowExW(0, PICTURE_CLASS, L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, Parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), GetModuleHandleW(nullptr), nullptr);
    // Messages sent during creation find no pointer yet, and ControlProc passes them on. The
    // object must stay at this address while the control lives.
    SetWindowLongPtrW(Control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    return Control;
}

void TPicture::Paint(HWND Control) const
{
    const CorvelUtils::TPaint Painting(Control);
    const HDC Dc = Painting.Get();
    RECT R;
    GetClientRect(Control, &R);
    FillRect(Dc, &R, GetSysColorBrush(COLOR_BTNFACE));
    if (Bitmap && Width > 0 && Height > 0) {
        // The smaller ratio keeps the whole picture inside: 400 x 200 in a client area of 100 x
        // 100 scales by 0.25 to 100 x 50, drawn 25 pixels from the top.
        const double Scale = std::min(double(R.right) / Width, double(R.bottom) / Height);
        const int W = int(Width * Scale + 0.5), H = int(Height * Scale + 0.5);
        const CorvelUtils::TMemoryDc Memory(CreateCompatibleDC(Dc));
        const CorvelUtils::TSelection Selected(Memory.Get(), Bitmap.Get());
        SetStretchBltMode(Dc, HALFTONE);
        // HALFTONE calls for the brush origin to be set again afterwards.
        SetBrushOrgEx(Dc, 0, 0, nullptr);
        StretchBlt(Dc, (R.right - W) / 2, (R.bottom - H) / 2, W, H, Memory.Get(), 0, 0, Width, Height, SRCCOPY);
    }
}

LRESULT CALLBACK TPicture::ControlProc(HWND H, UINT Msg, WPARAM W, LPARAM L)
{
    const auto* Self = reinterpret_cast<const TPicture*>(GetWindowLongPtrW(H, GWLP_USERDATA));
    if (Msg == WM_PAINT && Self) {
        Self->Paint(H);
        return 0;
    }
    return DefWindowProcW(H, Msg, W, L);
}

} // namespace CorvelWindowKit
