/*
 * Starts programs under test, finds their windows and controls, and reads and operates them from
 * outside their process. TProgram finds a top window, FindControl a control in it, and the free
 * functions take such a handle; WaitUntil does the polling for the waits on windows. Text and
 * check states are asked for with a time limit, so a hung program cannot block a test. Posted
 * clicks and keys return at once, SendClick waits for the handler, and SendInput goes through the
 * system's input as a person's would. TWinEvents counts window events and must be read on the
 * thread that created it.
 */
#include "WindowDriver_win.h"

#include "Mnemonics.h"

#include <commctrl.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace WinTest {

// The condition is tried before the clock is looked at, so it runs at least once even with a
// timeout of 0. It may run many times, so any side effect in it must bear repetition.
bool WaitUntil(const std::function<bool()>& Condition, DWORD TimeoutMs)
{
    const ULONGLONG End = GetTickCount64() + TimeoutMs;
    for (;;) {
        if (Condition())
            return true;
        if (GetTickCount64() > End)
            return false;
        Sleep(50);
    }
}

TProgram::TProgram(const std::wstring& ExePath, const std::wstring& Arguments, const std::wstring& Folder)
{
    // The quoted path comes first because a program takes the first word of its command line as
    // its own name.
    std::wstring Line = L"\"" + ExePath + L"\"";
    if (!Arguments.empty())
        Line += L" " + Arguments;
    STARTUPINFOW Startup{};
    Startup.cb = sizeof(Startup);
    // A null folder makes the program start in this process's current folder.
    if (!CreateProcessW(ExePath.c_str(), Line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        Folder.empty() ? nullptr : Folder.c_str(), &Startup, &Info))
        throw std::runtime_error("cannot start the program under test: error " + std::to_string(GetLastError()));
    // Gives the program up to 10 seconds to reach its message loop. The result is ignored: this is
    // no proof that a window exists, which is what WaitForWindow is for.
    WaitForInputIdle(Info.hProcess, 10000);
}

TProgram::~TProgram()
{
    if (Running()) {
        TerminateProcess(Info.hProcess, 255);
        // TerminateProcess only begins the end; the wait gives the process time to go and release
        // its files before the next test needs them.
        WaitForSingleObject(Info.hProcess, 5000);
    }
    CloseHandle(Info.hThread);
    CloseHandle(Info.hProcess);
}

// A wait of 0 ms returns at once, and a timeout means that the process has not ended.
bool TProgram::Running() const { return WaitForSingleObject(Info.hProcess, 0) == WAIT_TIMEOUT; }

long TProgram::WaitForExit(DWORD TimeoutMs)
{
    // Here -1 stands for a program that has not ended in time; it is left running, and the
    // destructor ends it.
    if (WaitForSingleObject(Info.hProcess, TimeoutMs) != WAIT_OBJECT_0)
        return -1;
    DWORD Code = 0;
    GetExitCodeProcess(Info.hProcess, &Code);
    return static_cast<long>(Code);
}

// An empty class or title and a WithControl of 0 match anything. Only visible windows of this
// process count, and the first match wins; null means there is none.
HWND TProgram::FindTopWindow(const std::wstring& ClassName, const std::wstring& Title, int WithControl) const
{
    // The callback must be a plain function without captures, so what it looks for and what it
    // finds travel through this struct.
    struct TSearch {
        DWORD Pid;
        const std::wstring* Class;
        const std::wstring* Title;
        int Control;
        HWND Found;
    } Search{Info.dwProcessId, &ClassName, &Title, WithControl, nullptr};
    EnumWindows(
        [](HWND H, LPARAM P) -> BOOL {
            auto* S = reinterpret_cast<TSearch*>(P);
            DWORD Pid = 0;
            GetWindowThreadProcessId(H, &Pid);
            // Returning TRUE goes on to the next window; FALSE, after a match, ends the search.
            if (Pid != S->Pid || !IsWindowVisible(H))
                return TRUE;
            wchar_t Class[256] = {};
            GetClassNameW(H, Class, 256);
            if (!S->Class->empty() && *S->Class != Class)
                return TRUE;
            if (!S->Title->empty() && TextOf(H) != *S->Title)
                return TRUE;
            if (S->Control && !FindControl(H, S->Control))
                return TRUE;
            S->Found = H;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&Search));
    return Search.Found;
}

namespace {

// How the installer's question about a PC that may not run Corvel's machines ends.
const std::wstring READINESS_QUESTION_END = L"Install Corvel anyway?";

} // namespace

HWND TProgram::WaitForWindow(const std::wstring& ClassName, const std::wstring& Title, DWORD TimeoutMs,
                             int WithControl) const
{
    HWND Found = nullptr;
    // The machine the tests run on may itself be a virtual machine without nested virtualization
    // (this build machine is a KVM guest): the installer then asks, before its wizard, whether to
    // install anyway, and a person who wants the wizard answers Yes. A test of that question waits
    // for the question box itself.
    const bool Wizard = ClassName == L"TInstallerForm";
    WaitUntil(
        [&] {
            // The box is looked for in every poll, since it may appear at any time before the
            // wizard. Click only posts, so the loop goes on to look for the wizard while the box
            // closes.
            if (Wizard)
                if (const HWND Box = FindTopWindow(L"#32770", L"Corvel Installer");
                    Box && TextOfControls(Box).find(READINESS_QUESTION_END) != std::wstring::npos)
                    Click(FindControl(Box, IDYES));
            return (Found = FindTopWindow(ClassName, Title, WithControl)) != nullptr;
        },
        TimeoutMs);
    // Still null when the time ran out, as each poll overwrites it with its latest result.
    return Found;
}

TDesktopShell::TDesktopShell(const std::wstring& ExeFolder, bool Elevated, const std::wstring& Arguments)
{
    // The limited half of this process's token, as a primary token.
    HANDLE Limited = nullptr;
    if (!Elevated) {
        HANDLE Own = nullptr;
        TOKEN_LINKED_TOKEN Linked{};
        DWORD Size = 0;
        // With user account control, an elevated process has a linked token with limited rights.
        // Where there is none the constructor gives up without starting anything.
        const bool Got = OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &Own) &&
                         GetTokenInformation(Own, TokenLinkedToken, &Linked, sizeof Linked, &Size);
        if (Own)
            CloseHandle(Own);
        if (!Got)
            return;
        // CreateProcessAsUserW needs a primary token, so the linked one is duplicated as such and
        // then closed.
        const bool Made = DuplicateTokenEx(Linked.LinkedToken, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                                           TokenPrimary, &Limited);
        CloseHandle(Linked.LinkedToken);
        if (!Made)
            return;
    }
    SECURITY_ATTRIBUTES Inheritable{sizeof Inheritable, nullptr, TRUE};
    HANDLE Read = nullptr, Write = nullptr;
    if (!CreatePipe(&Read, &Write, &Inheritable, 0)) {
        if (Limited)
            CloseHandle(Limited);
        return;
    }
    // The child should inherit the writing end alone; the reading end stays with this process.
    SetHandleInformation(Read, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW Startup{};
    Startup.cb = sizeof Startup;
    Startup.dwFlags = STARTF_USESTDHANDLES;
    Startup.hStdOutput = Write;
    Startup.hStdError = Write;
    Startup.hStdInput = nullptr;
    // ExeFolder must end in a backslash, and Arguments, if not empty, must begin with a space,
    // because both are joined on as they are.
    std::wstring Line = L"\"" + ExeFolder + L"corvel_shell_standin.exe\"" + Arguments;
    const bool Started =
        Limited ? CreateProcessAsUserW(Limited, nullptr, Line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                       &Startup, &Info)
                : CreateProcessW(nullptr, Line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Startup, &Info);
    if (Limited)
        CloseHandle(Limited);
    // This copy of the writing end must be closed before the read: while it is open, the pipe
    // would not end when the child exits without a word, and ReadFile would wait for ever.
    CloseHandle(Write);
    // It writes its one line once its window is the shell's, or ends without it: no waiting on time.
    char Said[16] = {};
    DWORD Got = 0;
    // ReadFile blocks until the child writes or its end of the pipe closes. The rfind from
    // position 0 tests the beginning only, so "ready" followed by a line break passes.
    IsReady = Started && ReadFile(Read, Said, sizeof Said - 1, &Got, nullptr) &&
              std::string(Said, Got).rfind("ready", 0) == 0 && GetShellWindow() != nullptr;
    CloseHandle(Read);
}

TDesktopShell::~TDesktopShell()
{
    // Without a process handle nothing was started, and there is nothing to stop or close.
    if (!Info.hProcess)
        return;
    if (const HANDLE Stop = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"CorvelShellStandinStop")) {
        SetEvent(Stop);
        CloseHandle(Stop);
    }
    if (WaitForSingleObject(Info.hProcess, 30000) != WAIT_OBJECT_0)
        TerminateProcess(Info.hProcess, 1);
    CloseHandle(Info.hProcess);
    CloseHandle(Info.hThread);
}

// Searches children at every depth, so a control on a page inside the window is found too. If
// several share the Id, the first one enumerated wins. Root must be a window: with null,
// EnumChildWindows would go through the top-level windows.
HWND FindControl(HWND Root, int Id)
{
    struct TSearch {
        int Id;
        HWND Found;
    } Search{Id, nullptr};
    EnumChildWindows(
        Root,
        [](HWND H, LPARAM P) -> BOOL {
            auto* S = reinterpret_cast<TSearch*>(P);
            if (GetDlgCtrlID(H) == S->Id) {
                S->Found = H;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&Search));
    return Search.Found;
}

// Asks by message because GetWindowTextW does not fetch the text of a control in another process.
// A window that does not answer gives an empty text.
std::wstring CaptionOf(HWND Window)
{
    DWORD_PTR Length = 0;
    if (!SendMessageTimeoutW(Window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &Length))
        return {};
    // One character more for the closing null, which WM_GETTEXT counts in the buffer size but not
    // in its answer: "Next" needs 5 and Got is 4.
    std::wstring Text(Length + 1, L'\0');
    DWORD_PTR Got = 0;
    SendMessageTimeoutW(Window, WM_GETTEXT, Text.size(), reinterpret_cast<LPARAM>(Text.data()), SMTO_ABORTIFHUNG, 5000,
                        &Got);
    // Cuts to what was really copied, which drops the null and covers a text that became shorter
    // between the two messages.
    Text.resize(Got);
    return Text;
}

std::wstring TextOf(HWND Window)
{
    // A button's caption as the person reads it: the mark of its Alt key is not shown.
    wchar_t Class[16] = {};
    GetClassNameW(Window, Class, 16);
    const std::wstring Text = CaptionOf(Window);
    if (lstrcmpiW(Class, L"Button") == 0)
        return CorvelWindowKit::WithoutMnemonic(Text);
    // A link's words, without the markup that makes them one.
    return lstrcmpiW(Class, L"SysLink") == 0 ? CorvelWindowKit::WithoutLinkMarkup(Text) : Text;
}

bool Enabled(HWND Window) { return Window && IsWindowEnabled(Window); }
bool Visible(HWND Window) { return Window && IsWindowVisible(Window); }

bool Checked(HWND Button)
{
    DWORD_PTR State = 0;
    // If no answer comes, State stays 0, which is unchecked. A button in the indeterminate state
    // does not count as checked either.
    SendMessageTimeoutW(Button, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 5000, &State);
    return State == BST_CHECKED;
}

// Posted, so the call returns before the click is handled; a handler that opens a modal box would
// hold up a sent message until the box closes.
void Click(HWND Button) { PostMessageW(Button, BM_CLICK, 0, 0); }

// Returns once the click's handler has finished, so its effects can be checked directly
// afterwards; false when that takes over 60 seconds or the window is gone.
bool SendClick(HWND Button)
{
    DWORD_PTR Result = 0;
    return SendMessageTimeoutW(Button, BM_CLICK, 0, 0, SMTO_NORMAL, 60000, &Result) != 0;
}

void RequestClose(HWND Window) { PostMessageW(Window, WM_CLOSE, 0, 0); }

// Each child at any depth adds one line, even when its text is empty. The search for a sentence in
// a message box relies on this.
std::wstring TextOfControls(HWND Window)
{
    std::wstring Text;
    EnumChildWindows(
        Window,
        [](HWND H, LPARAM P) -> BOOL {
            *reinterpret_cast<std::wstring*>(P) += TextOf(H) + L"\n";
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&Text));
    return Text;
}

// GetFocus knows only the calling thread's focus, so the thread that owns the window is asked.
// Null when nothing there has the focus.
HWND FocusedControl(HWND Window)
{
    GUITHREADINFO Info{};
    Info.cbSize = sizeof(Info);
    const DWORD Thread = GetWindowThreadProcessId(Window, nullptr);
    return GetGUIThreadInfo(Thread, &Info) ? Info.hwndFocus : nullptr;
}

// A null control fails at once instead of using up the timeout.
bool WaitUntilEnabled(HWND Control, DWORD TimeoutMs)
{
    return Control && WaitUntil([&] { return IsWindowEnabled(Control) != FALSE; }, TimeoutMs);
}

// The keys go to whatever window is in the foreground, which must be the one under test.
void TypeKey(UINT VirtualKey, bool Shift, bool Alt)
{
    std::vector<INPUT> Keys;
    const auto Key = [&](WORD Vk, bool Up) {
        INPUT In{};
        In.type = INPUT_KEYBOARD;
        In.ki.wVk = Vk;
        In.ki.wScan = static_cast<WORD>(MapVirtualKeyW(Vk, MAPVK_VK_TO_VSC));
        In.ki.dwFlags = Up ? KEYEVENTF_KEYUP : 0;
        Keys.push_back(In);
    };
    if (Alt)
        Key(VK_MENU, false);
    if (Shift)
        Key(VK_SHIFT, false);
    // The modifiers go down before the key and come up after it, the last one pressed first.
    // Shift+Tab gives Shift down, Tab down, Tab up, Shift up; leaving out a release would keep the
    // modifier held for later input.
    Key(static_cast<WORD>(VirtualKey), false);
    Key(static_cast<WORD>(VirtualKey), true);
    if (Shift)
        Key(VK_SHIFT, true);
    if (Alt)
        Key(VK_MENU, true);
    // One call for the whole sequence keeps other input from getting in between.
    SendInput(static_cast<UINT>(Keys.size()), Keys.data(), sizeof(INPUT));
}

namespace {

bool OfClass(HWND Window, const wchar_t* Class)
{
    wchar_t Name[32] = {};
    GetClassNameW(Window, Name, 32);
    return lstrcmpiW(Name, Class) == 0;
}

} // namespace

// Buttons and links name themselves. Another control takes the nearest visible Static before it in
// the window order: "&Folder:" ahead of an edit box names it "Folder:".
std::wstring NameByWindowsRule(HWND Control)
{
    if (OfClass(Control, L"Button") || OfClass(Control, L"SysLink"))
        return TextOf(Control);
    for (HWND Before = GetWindow(Control, GW_HWNDPREV); Before; Before = GetWindow(Before, GW_HWNDPREV)) {
        // Shown among its siblings (its page may be hidden just now: the name stays the same).
        if (!(GetWindowLongPtrW(Before, GWL_STYLE) & WS_VISIBLE))
            continue;
        if (OfClass(Before, L"Static"))
            return CorvelWindowKit::WithoutMnemonic(TextOf(Before));
        // Another control that is a tab stop or begins a group ends the search, because a label
        // further back belongs to that one.
        if (GetWindowLongPtrW(Before, GWL_STYLE) & (WS_TABSTOP | WS_GROUP))
            return {};
    }
    return {};
}

TWinEvents::TWinEvents(DWORD ProcessId, DWORD Event)
{
    // An out-of-context hook delivers its events to the thread that set it, and only while that
    // thread handles messages; CountFor does this.
    Hook = SetWinEventHook(Event, Event, nullptr, &TWinEvents::Seen, ProcessId, 0, WINEVENT_OUTOFCONTEXT);
    // The callback gets no pointer of ours, so Seen finds its object by comparing hooks in this
    // shared list.
    Instances().push_back(this);
}

TWinEvents::~TWinEvents()
{
    if (Hook)
        UnhookWinEvent(Hook);
    auto& All = Instances();
    // Taken off the list so that Seen does not touch a destroyed object.
    All.erase(std::remove(All.begin(), All.end(), this), All.end());
}

std::vector<TWinEvents*>& TWinEvents::Instances()
{
    static std::vector<TWinEvents*> All;
    return All;
}

void CALLBACK TWinEvents::Seen(HWINEVENTHOOK Hook, DWORD, HWND Window, LONG, LONG, DWORD, DWORD)
{
    for (TWinEvents* Events : Instances())
        if (Events->Hook == Hook)
            ++Events->Counts[Window];
}

int TWinEvents::CountFor(HWND Window)
{
    // Events for a hook outside the program come as messages to this thread.
    MSG Msg;
    // Events that have arrived are still queued, so the queue is emptied before the count is read;
    // otherwise it would be too low.
    while (PeekMessageW(&Msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&Msg);
    const auto It = Counts.find(Window);
    return It == Counts.end() ? 0 : It->second;
}

void ClickAsPerson(HWND Control, bool AtItsStart)
{
    RECT R;
    GetWindowRect(Control, &R);
    // Eight pixels in from the left, but not past the middle: for edges 100 and 300 X is 108, for
    // 100 and 110 it is 105.
    const int X = AtItsStart ? std::min(R.left + 8, (R.left + R.right) / 2) : (R.left + R.right) / 2;
    const int Y = (R.top + R.bottom) / 2;
    INPUT In[3] = {};
    for (auto& I : In)
        I.type = INPUT_MOUSE;
    // Absolute positions run from 0 to 65535 across the main screen, whatever its resolution. On
    // one 1920 wide, X = 960 becomes 32784 and the last pixel, 1919, becomes 65535.
    In[0].mi.dx = X * 65535 / (GetSystemMetrics(SM_CXSCREEN) - 1);
    In[0].mi.dy = Y * 65535 / (GetSystemMetrics(SM_CYSCREEN) - 1);
    In[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    In[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    In[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(3, In, sizeof(INPUT));
}

// Posts to the control itself, so it works without the window being in the foreground, but it does
// not change the keyboard state that a program reads for Shift or Alt.
void PressKeyOn(HWND Control, UINT VirtualKey)
{
    const LPARAM Scan = static_cast<LPARAM>(MapVirtualKeyW(VirtualKey, MAPVK_VK_TO_VSC)) << 16;
    PostMessageW(Control, WM_KEYDOWN, VirtualKey, 1 | Scan);
    // The low bits hold the repeat count 1, bits 16 and up the scan code, and bits 30 and 31 mark
    // a key that was down and is now released. Tab, scan code 0x0F, gives 0x000F0001 down and
    // 0xC00F0001 up.
    PostMessageW(Control, WM_KEYUP, VirtualKey, 1 | Scan | (3LL << 30));
}

void PressKey(HWND Window, UINT VirtualKey)
{
    const HWND Focus = FocusedControl(Window);
    // With no focused control, the window itself gets the key.
    PressKeyOn(Focus ? Focus : Window, VirtualKey);
}

// Copies from the screen, not from the window, so anything lying over the window appears in the
// picture as well.
bool CaptureWindow(HWND Window, const std::wstring& BmpPath)
{
    RECT R;
    if (!GetWindowRect(Window, &R))
        return false;
    const int W = R.right - R.left, H = R.bottom - R.top;
    const HDC Screen = GetDC(nullptr);
    const HDC Memory = CreateCompatibleDC(Screen);
    BITMAPINFO Bi{};
    Bi.bmiHeader.biSize = sizeof(Bi.bmiHeader);
    Bi.bmiHeader.biWidth = W;
    Bi.bmiHeader.biHeight = H; // bottom-up, as BMP files store rows
    Bi.bmiHeader.biPlanes = 1;
    Bi.bmiHeader.biBitCount = 24;
    void* Bits = nullptr;
    const HBITMAP Bitmap = CreateDIBSection(Screen, &Bi, DIB_RGB_COLORS, &Bits, nullptr, 0);
    const HGDIOBJ Old = SelectObject(Memory, Bitmap);
    BitBlt(Memory, 0, 0, W, H, Screen, R.left, R.top, SRCCOPY);
    // GDI may hold drawing back in a batch; the flush makes sure the pixels are there before Bits
    // is read directly.
    GdiFlush();
    // BMP rows are padded to a multiple of 4 bytes: a width of 101 gives 303 bytes of pixels and a
    // stride of 304.
    const DWORD Stride = (static_cast<DWORD>(W) * 3 + 3) & ~3u;
    const DWORD ImageSize = Stride * static_cast<DWORD>(H);
    BITMAPFILEHEADER File{};
    File.bfType = 0x4D42;
    // The pixels follow the two headers directly, at 14 + 40 = 54 bytes.
    File.bfOffBits = sizeof(File) + sizeof(Bi.bmiHeader);
    File.bfSize = File.bfOffBits + ImageSize;
    bool Ok = false;
    const HANDLE Out = CreateFileW(BmpPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (Out != INVALID_HANDLE_VALUE) {
        DWORD N = 0;
        Ok = WriteFile(Out, &File, sizeof(File), &N, nullptr) &&
             WriteFile(Out, &Bi.bmiHeader, sizeof(Bi.bmiHeader), &N, nullptr) &&
             WriteFile(Out, Bits, ImageSize, &N, nullptr);
        CloseHandle(Out);
    }
    // The bitmap must be out of the device context before it can be deleted.
    SelectObject(Memory, Old);
    DeleteObject(Bitmap);
    DeleteDC(Memory);
    ReleaseDC(nullptr, Screen);
    return Ok;
}

// Only the pair of carriage return and line feed splits; a lone line feed stays inside its line.
// "a\r\nb\r\n" gives "a" and "b", with no empty line at the end, and an empty text gives no lines.
std::vector<std::wstring> SplitCrLf(const std::wstring& Text)
{
    std::vector<std::wstring> Lines;
    std::size_t Start = 0;
    while (Start < Text.size()) {
        auto End = Text.find(L"\r\n", Start);
        if (End == std::wstring::npos)
            End = Text.size();
        Lines.push_back(Text.substr(Start, End - Start));
        Start = End + 2;
    }
    return Lines;
}

} // namespace WinTest
