#pragma once
// The base of both programs' top-level windows. The window procedure finds its object through
// the window's user data; containers (pages, panels, scroll boxes) pass the messages of their
// controls up to the object of the window they belong to. DPI changes are handled here: the
// object makes its fonts again and lays its controls out at the new DPI.
#include <windows.h>

namespace CorvelWindowKit {

class TWindow {
public:
    TWindow() = default;
    virtual ~TWindow() = default;
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;

    HWND Handle() const { return Window; }
    UINT Dpi() const { return CurrentDpi; }
    // The object of a top-level window made by this class, or nullptr.
    static TWindow* FromHandle(HWND Window);

protected:
    // Creates the window hidden, with a class of the given name registered on first use, at the
    // given place and client size in pixels at 96 DPI, scaled to the window's DPI.
    void CreateTopLevel(const wchar_t* ClassName, const wchar_t* Caption, DWORD Style, DWORD ExStyle, HWND Owner,
                        int Left96, int Top96, int ClientWidth96, int ClientHeight96);
    // A child that holds controls and passes their messages up to this window's object.
    HWND CreateContainer(HWND Parent, int Id, DWORD ExStyle, DWORD Style, const wchar_t* Text = L"");

    virtual LRESULT HandleMessage(UINT Msg, WPARAM W, LPARAM L);
    // Commands, colours and cursors of controls inside containers; true when handled.
    virtual bool OnChildMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result);
    virtual void CreateFonts() {}
    virtual void LayoutControls() {}

    int Scale(int Pixels96) const;

    HWND Window = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK ContainerProc(HWND, UINT, WPARAM, LPARAM);
    void DpiChanged(UINT NewDpi, const RECT& Suggested);

    UINT CurrentDpi = 96;
    bool Created = false;
};

// Registers a class with the dialog-face background and the arrow cursor, once per name.
void RegisterWindowClass(const wchar_t* ClassName, WNDPROC Procedure);

// True for the messages a container passes up.
bool IsChildNotification(UINT Msg);

} // namespace CorvelWindowKit
