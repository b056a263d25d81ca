#pragma once
// Drives a program's windows from another process, as a user would: find a control, click
// it, read its text and state, answer a question box.
#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace WinTest {

// Polls Condition every 50 ms; false when it has not come true within TimeoutMs.
bool WaitUntil(const std::function<bool()>& Condition, DWORD TimeoutMs = 30000);

class TProgram {
public:
    // Starts ExePath with Arguments (already quoted as needed) in Folder.
    TProgram(const std::wstring& ExePath, const std::wstring& Arguments, const std::wstring& Folder = L"");
    ~TProgram(); // ends the program if it still runs
    TProgram(const TProgram&) = delete;
    TProgram& operator=(const TProgram&) = delete;

    DWORD ProcessId() const { return Info.dwProcessId; }
    bool Running() const;
    // Waits for the program to end; its exit code, or -1 when it did not end in time.
    long WaitForExit(DWORD TimeoutMs = 30000);

    // The visible top-level window of this program with the class or title given, and with a
    // control of the ID WithControl when one is given (two windows may share class and title).
    HWND WaitForWindow(const std::wstring& ClassName, const std::wstring& Title = L"", DWORD TimeoutMs = 30000,
                       int WithControl = 0) const;
    HWND FindTopWindow(const std::wstring& ClassName, const std::wstring& Title = L"", int WithControl = 0) const;

private:
    PROCESS_INFORMATION Info{};
};

// The desktop's shell, as Windows always has one in an interactive session and Wine under Xvfb
// has none: corvel_shell_standin.exe (beside ExeFolder's programs) makes a hidden window the
// desktop's shell window while this object lives. Without it a run is the deployment tool's
// case, with no one signed in at the desktop. A person's shell runs unelevated: the stand-in runs
// with the limited half of the test's own split token, unless Elevated asks for the shell that
// something elevated put in its place.
class TDesktopShell {
public:
    // Arguments go to the stand-in as they are (" --as-the-person").
    explicit TDesktopShell(const std::wstring& ExeFolder, bool Elevated = false, const std::wstring& Arguments = L"");
    ~TDesktopShell();
    TDesktopShell(const TDesktopShell&) = delete;
    TDesktopShell& operator=(const TDesktopShell&) = delete;
    bool Ready() const { return IsReady; }
    DWORD ProcessId() const { return Info.dwProcessId; }

private:
    PROCESS_INFORMATION Info{};
    bool IsReady = false;
};

HWND FindControl(HWND Root, int Id);
// What Window shows: a button's caption without the mark of its Alt key, a link's words without
// their markup.
std::wstring TextOf(HWND Window);
// Window's text as it holds it, the marks of Alt keys in it.
std::wstring CaptionOf(HWND Window);
// The texts of all of Window's controls, a line each: what a message box says.
std::wstring TextOfControls(HWND Window);
bool Enabled(HWND Window);
bool Visible(HWND Window);
bool Checked(HWND Button);
// Clicks without waiting for what the click does (it may open a modal box).
void Click(HWND Button);
// Clicks by a message that is sent, as UI automation and assistive tools deliver it: the click's
// handler runs before this returns. False when the window did not answer within a minute.
bool SendClick(HWND Button);
void RequestClose(HWND Window);
// Presses and releases a key on the control that has the keyboard focus in Window's thread,
// as the keyboard would (queued, so the program's message loop sees it).
void PressKey(HWND Window, UINT VirtualKey);
// The same on Control, whether or not it has the focus.
void PressKeyOn(HWND Control, UINT VirtualKey);
// The control that has the keyboard focus in Window's thread, or nullptr.
HWND FocusedControl(HWND Window);
// Waits until Control can be pressed (a button that waits for its program's first answers).
bool WaitUntilEnabled(HWND Control, DWORD TimeoutMs = 30000);
// Keys as a person types them: real input (SendInput) to the window in the foreground, which
// goes through the program's message loop as typed keys do; Shift or Alt held when asked.
void TypeKey(UINT VirtualKey, bool Shift = false, bool Alt = false);
// A person's click at the middle of Control, or near its left end (where a link's words
// begin), as real input.
void ClickAsPerson(HWND Control, bool AtItsStart = false);

// The name a screen reader hears for Control, by Windows' rule for controls without a name of
// their own: a button's or link's own text; for another, the visible label that stands before it
// in the tab order, the search ending at the first control that is a tab stop or starts a group.
// Wine's own rule is looser, so tests apply Windows' rule themselves.
std::wstring NameByWindowsRule(HWND Control);

// Counts the accessibility events of one kind that a program's windows raise, per window.
class TWinEvents {
public:
    TWinEvents(DWORD ProcessId, DWORD Event);
    ~TWinEvents();
    TWinEvents(const TWinEvents&) = delete;
    TWinEvents& operator=(const TWinEvents&) = delete;
    bool Hooked() const { return Hook != nullptr; }
    // How many came for Window so far (pumps this thread's messages, which bring them).
    int CountFor(HWND Window);

private:
    static void CALLBACK Seen(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD);
    static std::vector<TWinEvents*>& Instances();
    HWINEVENTHOOK Hook = nullptr;
    std::map<HWND, int> Counts;
};

// Saves what the screen shows of Window (frame included) as a 24-bit BMP file.
bool CaptureWindow(HWND Window, const std::wstring& BmpPath);

std::vector<std::wstring> SplitCrLf(const std::wstring& Text);

} // namespace WinTest
