#pragma once
// A window built from a stored layout: its controls, fonts and placement at the window's
// DPI, laid out again whenever the size or the DPI changes.
#include "StarterLayout.h"
#include "WinUi_win.h"
#include "Window_win.h"

#include <windows.h>

#include <map>

namespace CorvelStarter {

class TStarterForm : public CorvelWindowKit::TWindow {
public:
    explicit TStarterForm(const TWindowLayout& Layout) : Layout(Layout) {}

    // Creates the window hidden, runs FormCreate.
    void Create(HWND Owner);
    HWND Control(TStarterControlId Id) const;

protected:
    virtual void FormCreate();
    virtual void OnCommand(int Id) = 0;
    // Returns true when it handled the message.
    virtual bool OnMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result);

private:
    LRESULT HandleMessage(UINT Msg, WPARAM W, LPARAM L) override;
    bool OnChildMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
    void CreateFonts() override;
    void LayoutControls() override;

    const TWindowLayout& Layout;
    std::map<int, HWND> Controls;
    std::map<int, CorvelUtils::TFont> Fonts;
};

} // namespace CorvelStarter
