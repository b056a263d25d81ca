#pragma once
// A top-level window made from a TWindowLayout: its controls, fonts and placement at the
// window's DPI, laid out again whenever its size or DPI changes. A window of this kind is its
// table plus the handlers a subclass gives.
#include "ControlSet_win.h"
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
    // A button was clicked, or Enter (IDOK) or Esc (IDCANCEL) pressed.
    virtual void OnCommand(int Id) = 0;
    // Returns true when it handled the message.
    virtual bool OnMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result);

    TControlSet Controls;

private:
    LRESULT HandleMessage(UINT Msg, WPARAM W, LPARAM L) override;
    bool OnChildMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
    void CreateFonts() override;
    void LayoutControls() override;

    const TWindowLayout& Layout;
};

} // namespace CorvelWindowKit
