/*
 * Asks a question in a modal box whose dialog template is composed in memory. MessageDlg estimates
 * the box's size in dialog units from the lengths of text and title, writes header, icon, text and
 * buttons, and runs the template with DialogProc. The default button's ID goes in as the dialog's
 * start parameter, and the ID of the pressed button comes back through EndDialog, with 0 for a
 * dismissal. AskYesNoFromWork has the same box run on the owner's thread while the calling thread
 * waits on an event.
 */
#include "MessageDlg_win.h"

#include "WinUi_win.h"
#include "Window_win.h"

#include <memory>

#include <algorithm>
#include <cstdint>

namespace CorvelWindowKit {

namespace {

constexpr WORD ID_TEXT = 1000;
constexpr WORD ID_ICON = 1001;

// Builds a dialog template in memory: DLGTEMPLATE followed by its items, each DWORD-aligned.
class TTemplate {
public:
    void Header(DWORD Style, int Items, short W, short H, const std::wstring& Title)
    {
        Align();
        Put<DWORD>(Style);
        Put<DWORD>(0);
        // The dialog manager reads this many items after the header, so it must match the number
        // of Item calls that follow.
        Put<WORD>(static_cast<WORD>(Items));
        Put<short>(0);
        Put<short>(0);
        Put<short>(W);
        Put<short>(H);
        Put<WORD>(0); // no menu
        Put<WORD>(0); // default class
        String(Title);
        // Point size and typeface belong here only because the style carries DS_SETFONT; without
        // that flag they would be read as the start of the items.
        Put<WORD>(8);
        String(L"MS Shell Dlg");
    }
    void Item(DWORD Style, short X, short Y, short W, short H, WORD Id, WORD Class, const std::wstring& Text)
    {
        // An item must start on a DWORD boundary, but a text can end between two: an item
        // captioned "&Yes" is 34 bytes long, so the next one is preceded by two bytes of padding.
        Align();
        Put<DWORD>(Style | WS_CHILD | WS_VISIBLE);
        Put<DWORD>(0);
        Put<short>(X);
        Put<short>(Y);
        Put<short>(W);
        Put<short>(H);
        Put<WORD>(Id);
        Put<WORD>(0xFFFF);
        Put<WORD>(Class);
        String(Text);
        Put<WORD>(0);
    }
    // To be called after the last item: a later Put may reallocate the bytes and leave this
    // pointer dangling.
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(Bytes.data()); }

private:
    template <typename T>
    void Put(T Value)
    {
        const auto* P = reinterpret_cast<const std::uint8_t*>(&Value);
        Bytes.insert(Bytes.end(), P, P + sizeof(T));
    }
    void String(const std::wstring& S)
    {
        for (wchar_t C : S)
            Put<WORD>(static_cast<WORD>(C));
        Put<WORD>(0);
    }
    void Align()
    {
        while (Bytes.size() % 4)
            Bytes.push_back(0);
    }
    std::vector<std::uint8_t> Bytes;
};

const wchar_t* Caption(TDialogButton B)
{
    switch (B) {
    case TDialogButton::Yes:
        return L"&Yes";
    case TDialogButton::No:
        return L"&No";
    case TDialogButton::Close:
        return L"&Close";
    case TDialogButton::Cancel:
        return L"Cancel";
    }
    return L"";
}

INT_PTR CALLBACK DialogProc(HWND Dialog, UINT Msg, WPARAM W, LPARAM L)
{
    switch (Msg) {
    case WM_INITDIALOG: {
        // Centred on its owner's monitor, or where the person works; inside that work area.
        RECT OwnerRect{};
        const HWND Owner = GetWindow(Dialog, GW_OWNER);
        CorvelUtils::CentreInWorkArea(Dialog, Owner && GetWindowRect(Owner, &OwnerRect)
                                                  ? CorvelUtils::WorkAreaAt(OwnerRect)
                                                  : CorvelUtils::WorkAreaWherePersonWorks());
        SendDlgItemMessageW(Dialog, ID_ICON, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_QUESTION)),
                            0);
        MessageBeep(MB_ICONQUESTION);
        // The focus on the default button, which Enter presses.
        SetFocus(GetDlgItem(Dialog, static_cast<int>(L)));
        // FALSE keeps the focus set here; TRUE would let the dialog manager move it to the first
        // tab stop.
        return FALSE;
    }
    case WM_COMMAND: {
        const WORD Id = LOWORD(W);
        if (Id == IDYES || Id == IDNO || Id == IDCLOSE) {
            EndDialog(Dialog, Id);
            return TRUE;
        }
        if (Id == IDCANCEL) {
            // Esc and a Cancel button alike: the box dismissed.
            EndDialog(Dialog, 0);
            return TRUE;
        }
        break;
    }
    case WM_CLOSE:
        EndDialog(Dialog, 0);
        return TRUE;
    }
    return FALSE;
}

} // namespace

int MessageDlg(HWND Owner, const std::wstring& Title, const std::wstring& Text,
               const std::vector<TDialogButton>& Buttons, std::optional<TDialogButton> Default)
{
    // Buttons must not be empty: front() needs an element, and the row width below counts one gap
    // fewer than buttons.
    const TDialogButton Chosen = Default ? *Default : Buttons.front();
    // Sizes in dialog units: the text wraps in a column sized to its length.
    const short ButtonW = 50, ButtonH = 14, Gap = 6, Margin = 8, IconSize = 21;
    // Four units a character, within limits: 20 characters give the least width, 120, 50 give 200,
    // and 100 stop at 240.
    const short TextW = static_cast<short>(std::clamp<int>(static_cast<int>(Text.size()) * 4, 120, 240));
    // Each line the text breaks itself, and each one it wraps, 8 units high.
    int Lines = 0;
    for (std::size_t Start = 0; Start <= Text.size();) {
        const std::size_t End = std::min(Text.find(L'\n', Start), Text.size());
        // In a 240-unit column a line of 70 characters counts as 1 + 280 / 240 = 2 lines; an empty
        // line, or an empty text, still counts as one.
        Lines += 1 + static_cast<int>(End - Start) * 4 / TextW;
        Start = End + 1;
    }
    const short TextH = static_cast<short>(8 * Lines);
    const short RowW = static_cast<short>(Buttons.size() * ButtonW + (Buttons.size() - 1) * Gap);
    // Wide enough for the title too, which the frame shows in bold beside the close box.
    const int TitleW = static_cast<int>(Title.size()) * 5 + 30;
    // The widest need wins: a 120-unit text column asks for 163, two buttons for 122, and a title
    // of 30 characters for 180, so the box is 180 wide.
    const short W = static_cast<short>(std::max({Margin + IconSize + Gap + TextW + Margin, RowW + 2 * Margin, TitleW}));
    const short BodyH = std::max(TextH, IconSize);
    const short H = static_cast<short>(Margin + BodyH + 2 * Gap + ButtonH + Margin);

    TTemplate T;
    T.Header(DS_MODALFRAME | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU, 2 + int(Buttons.size()), W, H, Title);
    T.Item(SS_ICON, Margin, Margin, IconSize, IconSize, ID_ICON, 0x0082, L"");
    T.Item(SS_LEFT | SS_NOPREFIX, static_cast<short>(Margin + IconSize + Gap),
           static_cast<short>(Margin + (BodyH - TextH) / 2), TextW, TextH, ID_TEXT, 0x0082, Text);
    short X = static_cast<short>(W - Margin - RowW);
    for (std::size_t I = 0; I < Buttons.size(); ++I) {
        // Only the first button starts a group, so the arrow keys move among all the buttons.
        const DWORD Style =
            WS_TABSTOP | (I == 0 ? WS_GROUP : 0) | (Buttons[I] == Chosen ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
        T.Item(Style, X, static_cast<short>(H - Margin - ButtonH), ButtonW, ButtonH, static_cast<WORD>(Buttons[I]),
               0x0080, Caption(Buttons[I]));
        X = static_cast<short>(X + ButtonW + Gap);
    }
    const INT_PTR Result =
        DialogBoxIndirectParamW(GetModuleHandleW(nullptr), T.Get(), Owner, DialogProc, static_cast<LPARAM>(Chosen));
    return Result < 0 ? 0 : static_cast<int>(Result);
}

void ShowMessage(HWND Owner, const std::wstring& Title, const std::wstring& Text)
{
    MessageBoxW(Owner, Text.c_str(), Title.c_str(), MB_OK);
}

bool AskYesNoFromWork(HWND Owner, const std::wstring& Title, const std::wstring& Text, TDialogButton Default)
{
    struct TQuestion {
        CorvelUtils::THandle Answered{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
        bool Yes = false;
    };
    // Shared with the posted function, because the waiting thread may return as soon as the event
    // is set, while SetEvent is still running on the other thread.
    auto Question = std::make_shared<TQuestion>();
    if (!Question->Answered || !TWindow::PostToWindow(Owner, [Question, Owner, Title, Text, Default] {
            // The answer is stored before the event is set, so the waiting thread reads it only
            // once it is final.
            Question->Yes = MessageDlg(Owner, Title, Text, {TDialogButton::Yes, TDialogButton::No}, Default) == IDYES;
            SetEvent(Question->Answered.Get());
        }))
        return false;
    WaitForSingleObject(Question->Answered.Get(), INFINITE);
    return Question->Yes;
}

} // namespace CorvelWindowKit
