#pragma once
// A window built from a stored layout: its controls, fonts and placement at the window's
// DPI, laid out again whenever the size or the DPI changes.
#include "StarterLayout.h"
#include "WinUi.h"

#include <windows.h>

#include <map>

namespace CorvelStarter {

class TStarterForm {
public:
    explicit TStarterForm(const TWindowLayout& Layout) : Layout(Layout) {}
    virtual ~TStarterForm() = default;
    TStarterForm(const TStarterForm&) = delete;
    TStarterForm& operator=(const TStarterForm&) = delete;

    // Creates the window hidden, runs FormCreate.
    void Create(HWND Owner);
    HWND Handle() const { return Window; }
    HWND Control(TStarterControlId Id) const;

protected:
    virtual void FormCreate();
    virtual void OnCommand(int Id) = 0;
    // Returns true when it handled the message.
    virtual bool OnMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result);

    HWND Window = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    void CreateControlFonts();
    void LayoutControls();

    const TWindowLayout& Layout;
    std::map<int, HWND> Controls;
    std::map<int, CorvelUtils::TFont> Fonts;
    UINT Dpi = 96;
};

} // namespace CorvelStarter
