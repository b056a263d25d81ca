#pragma once
// A box that scrolls its content vertically: the scroll bar, the arrow keys' and the wheel's
// line steps, and the content moved up and down inside the box. The content is a container,
// so its controls' messages reach the window's object.
#include "Window_win.h"

namespace CorvelWindowKit {

class TScrollBox {
public:
    TScrollBox() = default;
    TScrollBox(const TScrollBox&) = delete;
    TScrollBox& operator=(const TScrollBox&) = delete;

    // Makes the box (control ID Id) inside Parent and, inside it, the content, which
    // MakeContainer creates so that it belongs to the window.
    template <class TMakeContainer>
    void Create(HWND Parent, int Id, TMakeContainer&& MakeContainer)
    {
        CreateBox(Parent, Id);
        Content = MakeContainer(Box);
    }
    HWND BoxHandle() const { return Box; }
    HWND ContentHandle() const { return Content; }
    // The width the content has beside the scroll bar.
    int ContentWidth(int BoxWidth) const;
    // Places the box and gives its content ContentHeight (at least the box's height).
    void Place(int Left, int Top, int Width, int Height, int ContentHeight);
    void ScrollTo(int Position);
    // A wheel message anywhere over the box scrolls it, whichever control has the focus; true
    // when Msg was taken.
    bool TakeWheel(const MSG& Msg);
    int Position() const { return ScrollPosition; }

private:
    static LRESULT CALLBACK BoxProc(HWND, UINT, WPARAM, LPARAM);
    void CreateBox(HWND Parent, int Id);
    int VisibleHeight() const;

    HWND Box = nullptr;
    HWND Content = nullptr;
    int ScrollPosition = 0;
    int ContentHeight = 0;
};

} // namespace CorvelWindowKit
