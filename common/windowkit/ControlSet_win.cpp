#include "ControlSet_win.h"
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

TMade HowToMake(const TControlSpec& C)
{
    const DWORD Visible = WS_VISIBLE;
    switch (C.Kind) {
    case TKind::Label:
    case TKind::BoldLabel:
        return {0, WC_STATICW, Visible | SS_LEFT | SS_NOPREFIX};
    case TKind::LinkLabel:
        return {0, WC_STATICW, Visible | SS_LEFT | SS_NOPREFIX | SS_NOTIFY};
    case TKind::Memo:
        return {WS_EX_CLIENTEDGE, WC_EDITW,
                Visible | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL};
    case TKind::LogMemo:
        return {WS_EX_CLIENTEDGE, WC_EDITW,
                WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL | ES_AUTOHSCROLL};
    case TKind::CheckBox:
        return {0, WC_BUTTONW, Visible | WS_TABSTOP | BS_AUTOCHECKBOX};
    case TKind::RadioButton:
        return {0, WC_BUTTONW,
                Visible | BS_AUTORADIOBUTTON | (C.StartsGroup ? WS_GROUP : 0u) | (C.Selected ? WS_TABSTOP : 0u)};
    case TKind::ProgressBar:
        return {0, PROGRESS_CLASSW, Visible | PBS_SMOOTH};
    case TKind::StatusPanel:
        return {0, WC_STATICW, Visible | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX};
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
    case TKind::LinkLabel:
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
    case TKind::LinkLabel:
        return {false, true, nullptr, Height};
    case TKind::LogMemo:
        return {false, false, L"Courier", Height, true};
    default:
        return {false, false, nullptr, Height};
    }
}

} // namespace

void TControlSet::CreateTable(HWND Parent, const std::vector<TControlSpec>& Table)
{
    for (const auto& C : Table)
        Create(Parent, C, &Table);
}

HWND TControlSet::Create(HWND Parent, const TControlSpec& C, const std::vector<TControlSpec>* Table)
{
    const TMade How = HowToMake(C);
    const HWND H =
        CreateWindowExW(How.ExStyle, How.Class, C.Text.c_str(), How.Style | WS_CHILD, 0, 0, 10, 10, Parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(C.Id)), GetModuleHandleW(nullptr), nullptr);
    if (C.Kind == TKind::LogMemo)
        SendMessageW(H, EM_SETLIMITTEXT, 0, 0);
    if (C.Selected && (C.Kind == TKind::CheckBox || C.Kind == TKind::RadioButton))
        SendMessageW(H, BM_SETCHECK, BST_CHECKED, 0);
    if (const auto Font = Fonts.find({FontKindOf(C.Kind), C.FontHeight}); Font != Fonts.end())
        SendMessageW(H, WM_SETFONT, reinterpret_cast<WPARAM>(Font->second.Get()), FALSE);
    Controls[C.Id] = {H, &C, Table};
    return H;
}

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

void TControlSet::Apply(int Id, const TControlChange& Change) const
{
    const HWND H = Control(Id);
    if (Change.Caption)
        SetWindowTextW(H, Change.Caption->c_str());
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
    const auto It = Controls.find(Id);
    if (It == Controls.end() || !It->second.Row || It->second.Row->FontHeight <= 0)
        return;
    const HWND H = It->second.Handle;
    const TControlSpec& Row = *It->second.Row;
    const std::wstring Text = CorvelUtils::WindowText(H);
    RECT Client;
    GetClientRect(H, &Client);
    // A button draws its caption inside its frame and focus rectangle.
    const int Room = Client.right - 2 * CorvelUtils::ScaleForDpi(8, Dpi);
    const auto WidthWith = [&](HFONT Font) { return CorvelUtils::MeasureTextWidth(H, Font, Text); };
    const HFONT Designed = FontFor(Row);
    const int Wide = Designed && Room > 0 ? WidthWith(Designed) : 0;
    if (Wide <= Room) {
        SendMessageW(H, WM_SETFONT, reinterpret_cast<WPARAM>(Designed), TRUE);
        FittedFonts.erase(Id); // once the control no longer uses it
        return;
    }
    // Smaller in the ratio of the room to the width, then a step at a time until it fits.
    for (int Height = Row.FontHeight * Room / Wide; Height >= 8; --Height) {
        CorvelUtils::TFont Smaller = CorvelUtils::CreateUiFont(FontSpecOf(FontKindOf(Row.Kind), Height), Dpi);
        if (WidthWith(Smaller.Get()) <= Room || Height == 8) {
            SendMessageW(H, WM_SETFONT, reinterpret_cast<WPARAM>(Smaller.Get()), TRUE);
            FittedFonts[Id] = std::move(Smaller);
            return;
        }
    }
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
        const bool IsLabel = C.Kind == TKind::Label || C.Kind == TKind::BoldLabel;
        if (C.Height > 0 && !IsLabel)
            return Scale(C.Height);
        switch (C.Kind) {
        case TKind::CheckBox:
        case TKind::RadioButton:
            return std::max(Scale(17), CorvelUtils::MeasureTextHeight(H, FontFor(C), L"Ag", W) + Scale(4));
        case TKind::Memo:
        case TKind::LogMemo:
            return Scale(60);
        case TKind::Edit:
            return CorvelUtils::MeasureTextHeight(H, FontFor(C), L"Ag", W) + Scale(8);
        default: {
            // The text the control shows now: a window may have set another than its table's.
            const int Needed = CorvelUtils::MeasureTextHeight(H, FontFor(C), CorvelUtils::WindowText(H), W);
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
    const TTextColours C = ColoursFor(It->second.Row->Kind, IsWindowEnabled(Window) != FALSE, IsHighContrast());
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

bool TControlSet::HandleCursor(WPARAM W, LRESULT& Result)
{
    if (!IsLink(GetDlgCtrlID(reinterpret_cast<HWND>(W))))
        return false;
    SetCursor(LoadCursorW(nullptr, IDC_HAND));
    Result = TRUE;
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
    case WM_SETCURSOR:
        return HandleCursor(W, Result);
    }
    return false;
}

void AppendToMemo(HWND Memo, const std::wstring& Text)
{
    const std::wstring WithBreaks = CorvelUtils::WithCrLf(Text);
    const int End = GetWindowTextLengthW(Memo);
    SendMessageW(Memo, EM_SETSEL, End, End);
    SendMessageW(Memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(WithBreaks.c_str()));
}

} // namespace CorvelWindowKit
