#pragma once
// A box that scrolls its content vertically when the box is lower than the content needs: the
// scroll bar, the arrow keys' and the wheel's line steps, the content moved up and down inside
// the box, and a control that gets the focus scrolled into view. The content is a container, so
// its controls' messages reach the window's object.
#include "Window_win.h"

#include <functional>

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
    // Places the box and lays its content out with LayOut(Width, Height), which returns the
    // height the content needs: at the box's size when that is enough, otherwise at the needed
    // height beside a scroll bar.
    void Fit(int Left, int Top, int Width, int Height, const std::function<int(int Width, int Height)>& LayOut);
    void ScrollTo(int Position);
    // Scrolls Control (inside the content) into view; nothing for a control elsewhere.
    void ShowControl(HWND Control);
    // A wheel message anywhere over the box scrolls it, whichever control has the focus; true
    // when Msg was taken.
    bool TakeWheel(const MSG& Msg);
    int Position() const { return ScrollPosition; }

private:
    static LRESULT CALLBACK BoxProc(HWND, UINT, WPARAM, LPARAM);
    void CreateBox(HWND Parent, int Id);
    void Place(int Left, int Top, int Width, int Height, int ContentHeight, bool Scrolls);
    int VisibleHeight() const;

    HWND Box = nullptr;
    HWND Content = nullptr;
    int ScrollPosition = 0;
    int ContentHeight = 0;
};

} // namespace CorvelWindowKit
