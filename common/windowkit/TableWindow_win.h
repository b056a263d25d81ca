#pragma once
// A top-level window made from a TWindowLayout: its controls, fonts and placement at the
// window's DPI, laid out again whenever its size or DPI changes, inside an area that scrolls
// when the window is lower than its controls need. Enter presses the default button, Esc and
// the close box are the window's Cancel. A window of this kind is its table plus the handlers
// a subclass gives.
#include "ControlSet_win.h"
#include "ScrollBox_win.h"
#include "Window_win.h"

namespace CorvelWindowKit {

class TTableWindow : public TWindow {
public:
    explicit TTableWindow(const TWindowLayout& Layout) : Layout(Layout) {}

    // Creates the window hidden and runs FormCreate.
    void Create(HWND Owner);
    HWND Control(int Id) const { return Controls.Control(Id); }

protected:
    virtual void FormCreate() {}
    // A button was clicked (Enter clicks the default button), or IDCANCEL: Esc was pressed.
    virtual void OnCommand(int Id) = 0;
    // The close box or Alt+F4: the window's Cancel unless a window says otherwise.
    virtual void OnClose() { OnCommand(IDCANCEL); }
    // The button Enter presses: the table's selected button; none (0) while it is disabled or
    // hidden.
    virtual int DefaultButton() const;
    // Returns true when it handled the message.
    virtual bool OnMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result);
    bool PreTranslateMessage(MSG& Msg) override;
    // Stacks the table again, each control measured with the text it shows now.
    void LayoutControls() override;

    TControlSet Controls;

private:
    LRESULT HandleMessage(UINT Msg, WPARAM W, LPARAM L) override;
    bool OnChildMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
    void CreateFonts() override;
    void Command(int Id);

    const TWindowLayout& Layout;
    TScrollBox Area;
};

} // namespace CorvelWindowKit
