#include "ControlSet_win.h"
#include "Mnemonics.h"
#include "TextColours.h"

#include "RadioGroup_win.h"
#include "StackLayout.h"
#include "TextConv.h"

#include <commctrl.h>

#include <algorithm>

namespace CorvelWindowKit {

namespace {

struct TMade {
    DWORD ExStyle;
    const wchar_t* Class;
    DWORD Style;
};

// LabelsAField: the label of an edit field, whose '&' marks the field's Alt key; any other
// label shows an '&' as it is (a path, a program's message).
TMade HowToMake(const TControlSpec& C, bool LabelsAField)
{
    const DWORD Visible = WS_VISIBLE;
    switch (C.Kind) {
    case TKind::Label:
    case TKind::BoldLabel:
        return {0, WC_STATICW, Visible | SS_LEFT | (LabelsAField ? 0u : SS_NOPREFIX)};
    case TKind::LinkLabel:
        return {0, WC_LINK, Visible | WS_TABSTOP};
    case TKind::Memo:
        return {WS_EX_CLIENTEDGE, WC_EDITW,
                Visible | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL};
    case TKind::LogMemo:
        return {WS_EX_CLIENTEDGE, WC_EDITW,
                WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL};
    case TKind::CheckBox:
        // A caption longer than the window is wide (large text) goes on to a second line.
        return {0, WC_BUTTONW, Visible | WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE};
    case TKind::RadioButton:
        return {0, WC_BUTTONW,
                Visible | BS_AUTORADIOBUTTON | BS_MULTILINE | (C.StartsGroup ? WS_GROUP : 0u) |
                    (C.Selected ? WS_TABSTOP : 0u)};
    case TKind::ProgressBar:
        return {0, PROGRESS_CLASSW, Visible | PBS_SMOOTH};
    case TKind::StatusPanel:
        return {0, WC_STATICW, Visible | SS_LEFT | SS_NOPREFIX};
    case TKind::Button:
        return {0, WC_BUTTONW, Visible | WS_TABSTOP | (C.Selected ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON)};
    case TKind::Edit:
        return {WS_EX_CLIENTEDGE, WC_EDITW, Visible | WS_TABSTOP | ES_AUTOHSCROLL};
    }
    return {0, WC_STATICW, Visible};
}

// The kinds that share a font, by the one that stands for them.
TKind FontKindOf(TKind Kind)
{
    switch (Kind) {
    case TKind::BoldLabel:
    case TKind::RadioButton:
        return TKind::BoldLabel;
    case TKind::LogMemo:
        return Kind;
    default:
        return TKind::Label;
    }
}

CorvelUtils::TFontSpec FontSpecOf(TKind FontKind, int Height)
{
    switch (FontKind) {
    case TKind::BoldLabel:
        return {true, false, nullptr, Height};
    case TKind::LogMemo:
        return {false, false, L"Courier", Height, true};
    default:
        return {false, false, nullptr, Height};
    }
}

} // namespace

void TControlSet::CreateTable(HWND Parent, const std::vector<TControlSpec>& Table)
{
    for (std::size_t I = 0; I < Table.size(); ++I)
        Create(Parent, Table[I], &Table, I + 1 < Table.size() && Table[I + 1].Kind == TKind::Edit);
    // A screen reader names an edit or a bar by the label that stands right before it in the
    // tab order (a tab stop between them ends the search): each goes right after its label. The
    // tab stops keep their order, since no other one lies between a label and its control.
    for (const auto& C : Table)
        if (C.NamedBy)
            SetWindowPos(Control(C.Id), Control(C.NamedBy), 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOREDRAW);
}

HWND TControlSet::Create(HWND Parent, const TControlSpec& C, const std::vector<TControlSpec>* Table, bool LabelsAField)
{
    const TMade How = HowToMake(C, LabelsAField);
    const std::wstring Text = C.Kind == TKind::LinkLabel ? LinkMarkup(C.Text) : C.Text;
    const HWND H =
        CreateWindowExW(How.ExStyle, How.Class, Text.c_str(), How.Style | WS_CHILD, 0, 0, 10, 10, Parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(C.Id)), GetModuleHandleW(nullptr), nullptr);
    if (!C.Address.empty())
        AddTip(H, C.Address);
    if (C.Kind == TKind::LogMemo)
        SendMessageW(H, EM_SETLIMITTEXT, 0, 0);
    if (C.Selected && (C.Kind == TKind::CheckBox || C.Kind == TKind::RadioButton))
        SendMessageW(H, BM_SETCHECK, BST_CHECKED, 0);
    if (const auto Font = Fonts.find({FontKindOf(C.Kind), C.FontHeight}); Font != Fonts.end())
        SendMessageW(H, WM_SETFONT, reinterpret_cast<WPARAM>(Font->second.Get()), FALSE);
    Controls[C.Id] = {H, &C, Table};
    return H;
}

// Without a row the control counts as a Label in KindOf, gets no font from CreateFonts and is
// passed over by HandleColour.
void TControlSet::Add(int Id, HWND Handle) { Controls[Id] = {Handle, nullptr, nullptr}; }

HWND TControlSet::Control(int Id) const
{
    const auto It = Controls.find(Id);
    return It == Controls.end() ? nullptr : It->second.Handle;
}

bool TControlSet::IsChecked(int Id) const { return SendMessageW(Control(Id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

void TControlSet::Check(int Id, bool Checked)
{
    SendMessageW(Control(Id), BM_SETCHECK, Checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TControlSet::SetCaption(int Id, const std::wstring& Caption) const
{
    const std::wstring Text = IsLink(Id) ? LinkMarkup(Caption) : Caption;
    SetWindowTextW(Control(Id), Text.c_str());
}

void TControlSet::AddTip(HWND Control, const std::wstring& Tip)
{
    const HWND Owner = GetAncestor(GetParent(Control), GA_ROOT);
    if (!Tips) {
        Tips = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_NOPREFIX | TTS_ALWAYSTIP, 0, 0,
                               0, 0, Owner, nullptr, GetModuleHandleW(nullptr), nullptr);
        // An address is long: it wraps at a width a person reads, not at the screen's edge.
        SendMessageW(Tips, TTM_SETMAXTIPWIDTH, 0, 600);
    }
    // The tooltip keeps a copy of the text.
    std::wstring Text = Tip;
    TTTOOLINFOW Info{};
    Info.cbSize = sizeof(Info);
    Info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    Info.hwnd = GetParent(Control);
    Info.uId = reinterpret_cast<UINT_PTR>(Control);
    Info.lpszText = Text.data();
    SendMessageW(Tips, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&Info));
}

void TControlSet::Apply(int Id, const TControlChange& Change) const
{
    const HWND H = Control(Id);
    if (Change.Caption)
        SetCaption(Id, *Change.Caption);
    if (Change.Visible)
        ShowWindow(H, *Change.Visible ? SW_SHOW : SW_HIDE);
    if (Change.Enabled)
        EnableWindow(H, *Change.Enabled ? TRUE : FALSE);
}

TKind TControlSet::KindOf(int Id) const
{
    const auto It = Controls.find(Id);
    return It == Controls.end() || !It->second.Row ? TKind::Label : It->second.Row->Kind;
}

void TControlSet::CreateFonts(UINT Dpi)
{
    std::map<std::pair<TKind, int>, CorvelUtils::TFont> Made;
    for (const auto& [Id, Entry] : Controls) {
        if (!Entry.Row)
            continue;
        const std::pair Key{FontKindOf(Entry.Row->Kind), Entry.Row->FontHeight};
        if (!Made.count(Key))
            Made[Key] = CorvelUtils::CreateUiFont(FontSpecOf(Key.first, Key.second), Dpi);
        SendMessageW(Entry.Handle, WM_SETFONT, reinterpret_cast<WPARAM>(Made[Key].Get()), TRUE);
    }
    // The old fonts go only once no control uses them.
    Fonts = std::move(Made);
    if (!LogBrush)
        LogBrush.Reset(CreateSolidBrush(RGB(0, 0, 0)));
}

void TControlSet::FitOneLine(int Id, UINT Dpi)
{
    const HWND H = Control(Id);
    const std::wstring Text = WithoutMnemonic(CorvelUtils::WindowText(H));
    RECT Client;
    GetClientRect(H, &Client);
    // A button draws its caption inside its frame and focus rectangle.
    const int Room = Client.right - 2 * CorvelUtils::ScaleForDpi(8, Dpi);
    const int High = Client.bottom - 2 * CorvelUtils::ScaleForDpi(4, Dpi);
    FitFont(Id, Dpi, [&](HFONT Font) {
        return Room <= 0 || High <= 0 ||
               (CorvelUtils::MeasureTextWidth(H, Font, Text) <= Room &&
                CorvelUtils::MeasureTextHeight(H, Font, Text, Client.right) <= High);
    });
}

void TControlSet::FitLines(int Id, UINT Dpi)
{
    const HWND H = Control(Id);
    const std::wstring Text = CorvelUtils::WindowText(H);
    RECT Room{};
    SendMessageW(H, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&Room));
    const int Width = Room.right - Room.left, Height = Room.bottom - Room.top;
    FitFont(Id, Dpi,
            [&](HFONT Font) { return Width <= 0 || CorvelUtils::MeasureTextHeight(H, Font, Text, Width) <= Height; });
}

void TControlSet::FitFont(int Id, UINT Dpi, const std::function<bool(HFONT)>& Fits)
{
    const auto It = Controls.find(Id);
    if (It == Controls.end() || !It->second.Row || It->second.Row->FontHeight <= 0)
        return;
    const HWND H = It->second.Handle;
    const TControlSpec& Row = *It->second.Row;
    const HFONT Designed = FontFor(Row);
    if (!Designed || Fits(Designed)) {
        SendMessageW(H, WM_SETFONT, reinterpret_cast<WPARAM>(Designed), TRUE);
        FittedFonts.erase(Id); // once the control no longer uses it
        return;
    }
    // The largest size that fits, down to one still read with ease (whatever the person's text
    // size, which the fonts are made at); below it the text scrolls. A smaller type never needs
    // more room, so halving the range finds it in a few fonts: this runs as a window is sized.
    const auto Made = [&](int Height) {
        return CorvelUtils::CreateUiFont(FontSpecOf(FontKindOf(Row.Kind), Height), Dpi);
    };
    int Low = std::min(std::max(1, 12 * 100 / CorvelUtils::TextScale()), Row.FontHeight - 1);
    CorvelUtils::TFont Best = Made(Low);
    for (int High = Row.FontHeight - 1; Low < High;) {
        const int Middle = (Low + High + 1) / 2;
        CorvelUtils::TFont Tried = Made(Middle);
        if (Fits(Tried.Get())) {
            Low = Middle;
            Best = std::move(Tried);
        } else {
            High = Middle - 1;
        }
    }
    SendMessageW(H, WM_SETFONT, reinterpret_cast<WPARAM>(Best.Get()), TRUE);
    FittedFonts[Id] = std::move(Best);
}

HFONT TControlSet::FontFor(const TControlSpec& Row) const
{
    const auto It = Fonts.find({FontKindOf(Row.Kind), Row.FontHeight});
    return It == Fonts.end() ? nullptr : It->second.Get();
}

int TControlSet::Stack(HWND Parent, const std::vector<TControlSpec>& Table, int Width, int Height,
                       const TStackStyle& Style, UINT Dpi)
{
    auto Scale = [Dpi](int Pixels96) { return CorvelUtils::ScaleForDpi(Pixels96, Dpi); };
    std::vector<const TControlSpec*> Here;
    for (const auto& C : Table) {
        const HWND H = Control(C.Id);
        const bool Shown = GetWindowLongPtrW(H, GWL_STYLE) & WS_VISIBLE;
        // A hidden control takes no room, except one that fills the rest: it is shown and
        // hidden in its place without a new layout.
        if ((Shown || (C.FillsRest && !C.AtBottom)) && GetParent(H) == Parent)
            Here.push_back(&C);
    }
    std::vector<TStackItem> Items;
    for (const auto* C : Here)
        Items.push_back({Scale(C->Left), Scale(C->SpaceAbove), C->FillsRest, C->AtBottom});
    auto HeightOf = [&](std::size_t Index, int W) {
        const TControlSpec& C = *Here[Index];
        const HWND H = Control(C.Id);
        const bool IsLabel = C.Kind == TKind::Label || C.Kind == TKind::BoldLabel || C.Kind == TKind::StatusPanel;
        // A button in the system's font is as high as its caption needs at a large text size; one
        // in a large font of its own fits its caption to itself.
        if (C.Kind == TKind::Button && C.Height > 0 && C.FontHeight == 0)
            return std::max(Scale(C.Height), CorvelUtils::MeasureTextHeight(H, FontFor(C), L"Ag", W) + Scale(10));
        if (C.Height > 0 && !IsLabel)
            return Scale(C.Height);
        switch (C.Kind) {
        case TKind::CheckBox:
        case TKind::RadioButton: {
            // Its caption beside the box, on as many lines as it needs there.
            const std::wstring Caption = WithoutMnemonic(CorvelUtils::WindowText(H));
            const int Lines = CorvelUtils::MeasureTextHeight(H, FontFor(C), Caption, W - Scale(20));
            return std::max(Scale(17), Lines + Scale(4));
        }
        case TKind::Memo:
        case TKind::LogMemo:
            return Scale(60);
        case TKind::Edit:
            return CorvelUtils::MeasureTextHeight(H, FontFor(C), L"Ag", W) + Scale(8);
        case TKind::StatusPanel:
            // Room for two lines, whatever it says: a status that grows within a step (its
            // percentage) at a large text size goes on to the second without moving anything.
            return std::max(Scale(C.Height), CorvelUtils::MeasureTextHeight(H, FontFor(C), L"Ag\nAg", W));
        default: {
            // The text the control shows now: a window may have set another than its table's.
            const std::wstring Shown = CorvelUtils::WindowText(H);
            const int Needed = CorvelUtils::MeasureTextHeight(
                H, FontFor(C), C.Kind == TKind::LinkLabel ? WithoutLinkMarkup(Shown) : Shown, W);
            // A label's table height is the room it keeps: a longer text, a larger font or a
            // narrower window takes more, so that no line of it is cut.
            return C.Height > 0 ? std::max(Scale(C.Height), Needed) : Needed;
        }
        }
    };
    const auto Result = LayoutStack(
        Items, {Width, Height, Scale(Style.Margin), Scale(Style.Gap), Scale(Style.MinFillHeight)}, HeightOf);
    for (std::size_t I = 0; I < Here.size(); ++I) {
        const auto& R = Result.Rects[I];
        MoveWindow(Control(Here[I]->Id), R.Left, R.Top, std::max(0, R.Width), std::max(0, R.Height), TRUE);
    }
    return Result.NeededHeight;
}

bool IsHighContrast()
{
    HIGHCONTRASTW Contrast{sizeof Contrast, 0, nullptr};
    return SystemParametersInfoW(SPI_GETHIGHCONTRAST, sizeof Contrast, &Contrast, 0) &&
           (Contrast.dwFlags & HCF_HIGHCONTRASTON);
}

bool TControlSet::HandleColour(WPARAM W, LPARAM L, LRESULT& Result)
{
    const HDC Dc = reinterpret_cast<HDC>(W);
    const HWND Window = reinterpret_cast<HWND>(L);
    const int Id = GetDlgCtrlID(Window);
    const auto It = Controls.find(Id);
    if (It == Controls.end() || It->second.Handle != Window || !It->second.Row)
        return false;
    // Both the text's colour and its background's: setting only one leaves the other black, and
    // a high-contrast theme's black window with it.
    const TTextColours C = ColoursFor(It->second.Row->Kind, IsWindowEnabled(Window) != FALSE, HighContrastOn());
    if (C.Fixed) {
        SetTextColor(Dc, C.TextRgb);
        SetBkColor(Dc, C.BackRgb);
        Result = reinterpret_cast<LRESULT>(LogBrush.Get());
        return true;
    }
    SetTextColor(Dc, GetSysColor(static_cast<int>(C.Text)));
    SetBkColor(Dc, GetSysColor(static_cast<int>(C.Back)));
    Result = reinterpret_cast<LRESULT>(GetSysColorBrush(static_cast<int>(C.Back)));
    return true;
}

std::vector<HWND> TControlSet::RadioGroupOf(HWND Button) const
{
    const auto It = Controls.find(GetDlgCtrlID(Button));
    if (It == Controls.end() || !It->second.Table)
        return {};
    // The radio buttons of Button's table, split into groups where one starts a group.
    std::vector<std::vector<HWND>> Groups;
    for (const auto& C : *It->second.Table) {
        if (C.Kind != TKind::RadioButton)
            continue;
        // A table whose first radio button starts no group still gets one, so back() has a group
        // to add to. Buttons A (start), B, C (start), D give {A, B} and {C, D}.
        if (C.StartsGroup || Groups.empty())
            Groups.emplace_back();
        Groups.back().push_back(Control(C.Id));
    }
    for (const auto& Group : Groups)
        if (std::find(Group.begin(), Group.end(), Button) != Group.end())
            return Group;
    return {};
}

bool TControlSet::HandleRadioKeys(HWND Window, const MSG& Msg)
{
    if (Msg.message != WM_KEYDOWN || !IsRadioButton(Msg.hwnd) || !IsChild(Window, Msg.hwnd))
        return false;
    int Direction = 0;
    if (Msg.wParam == VK_UP || Msg.wParam == VK_LEFT)
        Direction = -1;
    else if (Msg.wParam == VK_DOWN || Msg.wParam == VK_RIGHT)
        Direction = 1;
    if (!Direction)
        return false;
    MoveRadioSelection(RadioGroupOf(Msg.hwnd), Msg.hwnd, Direction);
    return true;
}

bool TControlSet::HandleNotification(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result,
                                     const std::function<void(int)>& OnClick)
{
    switch (Msg) {
    case WM_NOTIFY: {
        // A link followed by a click or by Enter while it has the focus.
        const auto* Header = reinterpret_cast<const NMHDR*>(L);
        if (!Header || !IsLink(static_cast<int>(Header->idFrom)) ||
            Control(static_cast<int>(Header->idFrom)) != Header->hwndFrom ||
            (Header->code != NM_CLICK && Header->code != NM_RETURN))
            return false;
        OnClick(static_cast<int>(Header->idFrom));
        Result = 0;
        return true;
    }
    case WM_COMMAND:
        // BN_CLICKED and STN_CLICKED are both 0; an edit's focus and the like change nothing.
        if (HIWORD(W) == BN_CLICKED) {
            KeepChosenRadioAsTabStop(reinterpret_cast<HWND>(L));
            OnClick(LOWORD(W));
        }
        Result = 0;
        return true;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
        return HandleColour(W, L, Result);
    }
    return false;
}

void AppendToMemo(HWND Memo, const std::wstring& Text)
{
    const std::wstring WithBreaks = CorvelUtils::WithCrLf(Text);
    const int End = GetWindowTextLengthW(Memo);
    // Start and end alike put the caret after the last character with nothing selected, so the
    // replacement inserts. EM_REPLACESEL works on read-only memos too; FALSE keeps it out of the
    // undo buffer.
    SendMessageW(Memo, EM_SETSEL, End, End);
    SendMessageW(Memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(WithBreaks.c_str()));
}

} // namespace CorvelWindowKit
