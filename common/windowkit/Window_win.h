#pragma once
// The base of both programs' top-level windows. The window procedure finds its object through
// the window's user data; containers (pages, panels, scroll boxes) pass the messages of their
// controls up to the object of the window they belong to. The base places the window on the
// monitor where the person works and keeps it inside that monitor's work area when the scale,
// the work area or the display changes; it owns the message loop, in which each of our windows
// sees its keyboard messages first; and it runs work posted from other threads on the window's
// own thread.
#include "WindowFit.h"

#include <windows.h>

#include <functional>

namespace CorvelWindowKit {

// A window's client area as designed, in pixels at 96 DPI, and the least client area below
// which its content scrolls rather than gives way further.
struct TDesignedSize {
    int Width = 0, Height = 0;
    int MinWidth = 0, MinHeight = 0;
};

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

    // Runs this thread's messages until WM_QUIT and returns its code.
    static int RunMessageLoop();
    // Runs this thread's messages until EndModal; false when WM_QUIT came first (it is put back
    // for the loop outside).
    bool RunModal();
    void EndModal() { ModalEnded = true; }
    // Handles every pending message of this thread, as the loop does: for long work done on the
    // window's own thread.
    static void PumpPendingMessages();
    // Gives a message to the window of ours it is for, before it is dispatched: the window's
    // keyboard handling. True when that window used it.
    static bool PreTranslate(MSG& Msg);

    // Runs Work on the thread of Window, from any thread; false when the window is gone (Work
    // is then dropped unrun).
    static bool PostToWindow(HWND Window, std::function<void()> Work);

protected:
    // Creates the window hidden, with a class of the given name registered on first use, on the
    // monitor where the person works, and fits it there at Size scaled to its DPI.
    void CreateTopLevel(const wchar_t* ClassName, const wchar_t* Caption, DWORD Style, DWORD ExStyle, HWND Owner,
                        const TDesignedSize& Size);
    // A child that holds controls and passes their messages up to this window's object. Esc in a
    // multi-line text inside it asks the window to close, as Esc does anywhere else in it.
    HWND CreateContainer(HWND Parent, int Id, DWORD ExStyle, DWORD Style, const wchar_t* Text = L"");

    virtual LRESULT HandleMessage(UINT Msg, WPARAM W, LPARAM L);
    // Commands, colours and cursors of controls inside containers; true when handled.
    virtual bool OnChildMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result);
    // Tab, Enter, Esc and the like for this window; true when Msg was used.
    virtual bool PreTranslateMessage(MSG& Msg);
    virtual void CreateFonts() {}
    virtual void LayoutControls() {}

    int Scale(int Pixels96) const;

    HWND Window = nullptr;

private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK ContainerProc(HWND, UINT, WPARAM, LPARAM);
    void FitInto(const TScreenRect& WorkArea);
    void Place(const TScreenRect& Rect);
    void DpiChanged(UINT NewDpi, const RECT& Suggested);
    void KeepInsideWorkArea();

    TDesignedSize Designed;
    UINT CurrentDpi = 96;
    bool Created = false;
    bool ModalEnded = false;
    HWND FocusBeforeLeaving = nullptr;
};

// Registers a class with the dialog-face background and the arrow cursor, once per name.
void RegisterWindowClass(const wchar_t* ClassName, WNDPROC Procedure);

// True for the messages a container passes up.
bool IsChildNotification(UINT Msg);

} // namespace CorvelWindowKit
