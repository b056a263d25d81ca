#include "CorvelInstaller_Main_win.h"

#include "CorvelUtils.h"
#include "DesktopShell_win.h"
#include "InstallationHost_win.h"
#include "MessageDlg_win.h"
#include "RadioGroup_win.h"
#include "RcData_win.h"
#include "StackLayout.h"
#include "Resources.h"
#include "TextConv.h"
#include "ProductFacts.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <windowsx.h>

#include <algorithm>
#include <stdexcept>

namespace CorvelInstaller {

TInstallerForm* InstallerForm = nullptr;

namespace {

// The class name tests and tools find the wizard by.
const wchar_t* const FORM_CLASS = L"TInstallerForm";

bool IsLogFileLabel(int Id) { return Id == IdLabelInstallationLogFile || Id == IdLabelCompleteLogFile; }

bool IsLinkLabel(int Id)
{
    return (Id >= IdLabelConfigHyperVLinkGreenTurtle && Id <= IdLabelConfigHyperVLinkCorvelHost) || IsLogFileLabel(Id);
}

} // namespace

// ---------------------------------------------------------------------------------------
// Window creation

void TInstallerForm::Create(int ShowCommand, const TInstallerOptions& GivenOptions, TStartUpSession& StartUp,
                            TLogSink& Log, const std::wstring& LogFile)
{
    InstallerForm = this;
    Options = GivenOptions;
    Session = &StartUp;
    OutputLines = &Log;
    LogFilePath = LogFile;
    const auto& L = InstallerLayout();
    CreateTopLevel(FORM_CLASS, L.Caption, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                   WS_EX_CONTROLPARENT, nullptr, L.Left, L.Top, L.ClientWidth, L.ClientHeight);
    CreateFonts();
    CreateControls();
    FormCreate();

    CorvelUtils::PlaceWindowForDpi(Window, L.Left, L.Top, L.ClientWidth, L.ClientHeight, Dpi());
    LayoutControls();
    ShowWindow(Window, ShowCommand);
    UpdateWindow(Window);
    SetFocus(Control(IdCheckBoxLicense));
    // /passive: the progress only, no questions; the run starts once the window is shown.
    if (Options.Mode == TUiMode::Passive)
        PostMessageW(Window, WM_COMMAND, MAKEWPARAM(IdPassiveRun, 0), 0);
}

void TInstallerForm::CreateFonts()
{
    NormalFont = CorvelUtils::CreateUiFont({}, Dpi());
    BoldFont = CorvelUtils::CreateUiFont({true}, Dpi());
    LinkFont = CorvelUtils::CreateUiFont({false, true}, Dpi());
    LogFont = CorvelUtils::CreateUiFont({false, false, L"Courier", 0, true}, Dpi());
    for (const auto& [Id, H] : Controls) {
        const TStackedControl* C = FindStacked(InstallerLayout(), static_cast<TControlId>(Id));
        SendMessageW(H, WM_SETFONT, reinterpret_cast<WPARAM>(C ? FontFor(C->Kind) : NormalFont.Get()), FALSE);
    }
}

HFONT TInstallerForm::FontFor(TKind Kind) const
{
    switch (Kind) {
    case TKind::BoldLabel:
    case TKind::RadioButton:
        return BoldFont.Get();
    case TKind::LinkLabel:
        return LinkFont.Get();
    case TKind::LogMemo:
        return LogFont.Get();
    default:
        return NormalFont.Get();
    }
}

void TInstallerForm::CreateControls()
{
    const auto& L = InstallerLayout();
    const HINSTANCE Instance = GetModuleHandleW(nullptr);
    auto Make = [&](DWORD ExStyle, const wchar_t* Class, const std::wstring& Text, DWORD Style, HWND Parent, int Id) {
        const HWND H = CreateWindowExW(ExStyle, Class, Text.c_str(), Style | WS_CHILD, 0, 0, 10, 10, Parent,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), Instance, nullptr);
        SendMessageW(H, WM_SETFONT, reinterpret_cast<WPARAM>(NormalFont.Get()), FALSE);
        Controls[Id] = H;
        return H;
    };
    auto Container = [&](HWND Parent, int Id, DWORD Style, const wchar_t* Text = L"") {
        const HWND H = CreateContainer(Parent, Id, WS_EX_CONTROLPARENT, Style | WS_CLIPCHILDREN, Text);
        if (Id)
            Controls[Id] = H;
        return H;
    };

    Controls[IdImageBanner] = Banner.CreateControl(Window, IdImageBanner);
    const HWND Pages = Container(Window, IdPageControl, WS_VISIBLE);

    for (const auto& Page : L.Pages) {
        const HWND Sheet = Container(Pages, Page.Id, 0, Page.TabCaption);
        HWND Parent = Sheet;
        if (Page.Scrolls) {
            HyperVScrollBox.Create(Sheet, IdHyperVScrollBox, [&](HWND Box) { return Container(Box, 0, WS_VISIBLE); });
            Controls[IdHyperVScrollBox] = HyperVScrollBox.BoxHandle();
            Parent = HyperVScrollBox.ContentHandle();
        }
        for (const auto& C : Page.Controls) {
            HWND H = nullptr;
            switch (C.Kind) {
            case TKind::Label:
            case TKind::BoldLabel:
                H = Make(0, WC_STATICW, C.Text, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, Parent, C.Id);
                break;
            case TKind::LinkLabel:
                H = Make(0, WC_STATICW, C.Text, WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_NOTIFY, Parent, C.Id);
                break;
            case TKind::Memo:
                H = Make(WS_EX_CLIENTEDGE, WC_EDITW, L"",
                         WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, Parent,
                         C.Id);
                break;
            case TKind::LogMemo:
                H = Make(WS_EX_CLIENTEDGE, WC_EDITW, L"",
                         WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                             ES_AUTOHSCROLL,
                         Parent, C.Id);
                SendMessageW(H, EM_SETLIMITTEXT, 0, 0);
                break;
            case TKind::CheckBox:
                H = Make(0, WC_BUTTONW, C.Text, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, Parent, C.Id);
                break;
            case TKind::RadioButton:
                H = Make(0, WC_BUTTONW, C.Text,
                         WS_VISIBLE | BS_AUTORADIOBUTTON | (C.StartsGroup ? WS_GROUP : 0) |
                             (C.Selected ? WS_TABSTOP : 0),
                         Parent, C.Id);
                break;
            case TKind::ProgressBar:
                H = Make(0, PROGRESS_CLASSW, L"", WS_VISIBLE | PBS_SMOOTH, Parent, C.Id);
                SendMessageW(H, PBM_SETRANGE32, 0, MAX_STEPS);
                SendMessageW(H, PBM_SETPOS, 0, 0);
                break;
            case TKind::StatusPanel:
                H = Make(0, WC_STATICW, C.Text, WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, Parent, C.Id);
                break;
            }
            SendMessageW(H, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(C.Kind)), FALSE);
            if (C.Selected)
                SendMessageW(H, BM_SETCHECK, BST_CHECKED, 0);
        }
    }

    const HWND Panel = Container(Window, IdPanelControl, WS_VISIBLE);
    for (const auto& B : L.Buttons) {
        const DWORD Kind = B.Id == IdButtonNext ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
        const HWND H = Make(0, WC_BUTTONW, B.Caption, WS_VISIBLE | WS_TABSTOP | Kind, Panel, B.Id);
        EnableWindow(H, B.EnabledAtStart);
    }

    LogBrush.Reset(CreateSolidBrush(RGB(0, 0, 0)));
    OutputLines->Show([Memo = Control(IdMemoOutput)](const std::wstring& Line) {
        const std::wstring Text = CorvelUtils::WithCrLf(Line) + L"\r\n";
        const int End = GetWindowTextLengthW(Memo);
        SendMessageW(Memo, EM_SETSEL, End, End);
        SendMessageW(Memo, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Text.c_str()));
    });
    // The stored layout names the Hyper-V page as the active one; FormCreate overrides it.
    for (std::size_t I = 0; I < L.Pages.size(); ++I)
        if (L.Pages[I].Id == L.StoredActivePage)
            SetActivePage(static_cast<int>(I));
}

HWND TInstallerForm::Control(TControlId Id) const
{
    const auto It = Controls.find(Id);
    return It == Controls.end() ? nullptr : It->second;
}

TControlId TInstallerForm::DefaultButton() const
{
    // Next (or Execute) while it is shown; Finish on the completion page.
    const bool NextShown = GetWindowLongPtrW(Control(IdButtonNext), GWL_STYLE) & WS_VISIBLE;
    return NextShown ? IdButtonNext : IdButtonCancel;
}

bool TInstallerForm::IsChecked(TControlId Id) const
{
    return SendMessageW(Control(Id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TInstallerForm::SetEnabled(TControlId Id, bool Enabled) { EnableWindow(Control(Id), Enabled ? TRUE : FALSE); }

// ---------------------------------------------------------------------------------------
// Layout

void TInstallerForm::LayoutPage(HWND Parent, const std::vector<TStackedControl>& Stack, int Width, int Height,
                                int* ContentHeight)
{
    const auto& L = InstallerLayout();
    // A control moved onto another page (the log, in debug mode) is laid out there; a hidden
    // control at the bottom (the log file's path before a failure) takes no room.
    std::vector<const TStackedControl*> Here;
    for (const auto& C : Stack) {
        const bool Shown = GetWindowLongPtrW(Control(C.Id), GWL_STYLE) & WS_VISIBLE;
        if (C.AtBottom ? Shown : GetParent(Control(C.Id)) == Parent)
            Here.push_back(&C);
    }
    std::vector<CorvelWindowKit::TStackItem> Items;
    for (const auto* C : Here)
        Items.push_back({Scale(C->Left), Scale(C->SpaceAbove), C->FillsRest, C->AtBottom});

    auto HeightOf = [&](std::size_t Index, int W) {
        const TStackedControl& C = *Here[Index];
        if (C.Height > 0)
            return Scale(C.Height);
        const HWND H = Control(C.Id);
        switch (C.Kind) {
        case TKind::CheckBox:
        case TKind::RadioButton:
            return std::max(Scale(17), CorvelUtils::MeasureTextHeight(H, FontFor(C.Kind), L"Ag", W) + Scale(4));
        case TKind::Memo:
        case TKind::LogMemo:
            return Scale(60);
        default:
            return CorvelUtils::MeasureTextHeight(H, FontFor(C.Kind), C.Text, W);
        }
    };
    const auto Result = CorvelWindowKit::LayoutStack(
        Items, {Width, Height, Scale(L.PageMargin), Scale(L.StackGap), Scale(40)}, HeightOf);
    for (std::size_t I = 0; I < Here.size(); ++I) {
        const auto& R = Result.Rects[I];
        MoveWindow(Control(Here[I]->Id), R.Left, R.Top, R.Width, R.Height, TRUE);
    }
    if (ContentHeight)
        *ContentHeight = Result.ContentHeight;
}

void TInstallerForm::LayoutControls()
{
    const auto& L = InstallerLayout();
    auto Place = [&](TControlId Id, const TRect96& R) {
        MoveWindow(Control(Id), Scale(R.Left), Scale(R.Top), Scale(R.Width), Scale(R.Height), TRUE);
    };
    Place(IdImageBanner, L.Banner);
    Place(IdPageControl, L.PageControl);
    Place(IdPanelControl, L.PanelControl);
    for (const auto& B : L.Buttons)
        Place(B.Id, B.Bounds);

    const int PageW = Scale(L.PageControl.Width), PageH = Scale(L.PageControl.Height);
    for (const auto& Page : L.Pages) {
        MoveWindow(Control(Page.Id), 0, 0, PageW, PageH, TRUE);
        if (Page.Scrolls) {
            int ContentHeight = 0;
            LayoutPage(HyperVScrollBox.ContentHandle(), Page.Controls, HyperVScrollBox.ContentWidth(PageW), PageH,
                       &ContentHeight);
            HyperVScrollBox.Place(0, 0, PageW, PageH, ContentHeight);
        } else {
            std::vector<TStackedControl> Stack = Page.Controls;
            if (Page.Id == IdTabSheetComplete && LogOnCompletionPage) {
                TStackedControl Log = *FindStacked(L, IdMemoOutput);
                Log.SpaceAbove = 10;
                Stack.push_back(Log);
            }
            LayoutPage(Control(Page.Id), Stack, PageW, PageH);
        }
    }
}

// ---------------------------------------------------------------------------------------
// Start-up and end

void TInstallerForm::FormCreate()
{
    DebugMode = Session->DebugMode();
    UnpackPath = Session->UnpackPath();
    // The choices the command line gives are the pages' choices at start.
    if (Options.Type)
        for (const auto& [Type, Id] : {std::pair{TInstallationType::Full, IdRadioButtonConfigFull},
                                       std::pair{TInstallationType::Minimal, IdRadioButtonConfigMinimal},
                                       std::pair{TInstallationType::None, IdRadioButtonConfigNone}})
            SendMessageW(Control(Id), BM_SETCHECK, *Options.Type == Type ? BST_CHECKED : BST_UNCHECKED, 0);
    if (Options.HyperV)
        for (const auto& [Choice, Id] : {std::pair{THyperVChoice::DoNothing, IdRadioButtonHyperVDoNothing},
                                         std::pair{THyperVChoice::Disable, IdRadioButtonHyperVDisable},
                                         std::pair{THyperVChoice::ReEnable, IdRadioButtonHyperVReEnable}})
            SendMessageW(Control(Id), BM_SETCHECK, *Options.HyperV == Choice ? BST_CHECKED : BST_UNCHECKED, 0);
    const std::wstring LogText = L"Log file: " + LogFilePath;
    for (TControlId Id : {IdLabelInstallationLogFile, IdLabelCompleteLogFile})
        SetWindowTextW(Control(Id), LogText.c_str());
    if (DebugMode)
        SetWindowTextW(Window, (std::wstring(InstallerLayout().Caption) + L" [DEBUG MODE]").c_str());
    // The tab strip is never shown: pages change only through the wizard's buttons.
    SetActivePage(static_cast<int>(TPage::License));
    LoadResources();
    ShowWindow(Control(IdMemoOutput), SW_HIDE);
    ShowWindow(Control(IdLabelInstallationLogFile), SW_HIDE);
}

void TInstallerForm::LoadResources()
{
    CorvelUtils::SetWindowIcons(Window, L"MAINICON");

    if (const auto BannerData = CorvelUtils::RcData(L"BANNERWINDOWS"))
        Banner.Decode(BannerData->data(), BannerData->size());

    if (const auto LicenseData = CorvelUtils::RcData(L"LICENSE")) {
        const std::wstring Text = CorvelUtils::WithCrLf(CorvelUtils::AnsiToWide(std::string(*LicenseData)));
        SetWindowTextW(Control(IdMemoLicense), Text.c_str());
    }
}

void TInstallerForm::FormDestroy()
{
    Session->End();
    PostQuitMessage(ExitCode);
}

// ---------------------------------------------------------------------------------------
// Page flow

void TInstallerForm::SetActivePage(int Index)
{
    const auto& Pages = InstallerLayout().Pages;
    ActivePage = std::clamp(Index, 0, static_cast<int>(Pages.size()) - 1);
    for (int I = 0; I < static_cast<int>(Pages.size()); ++I)
        ShowWindow(Control(Pages[I].Id), I == ActivePage ? SW_SHOW : SW_HIDE);
}

void TInstallerForm::ChangePage(int Index)
{
    SetEnabled(IdButtonBack, false);
    SetEnabled(IdButtonNext, false);
    SetEnabled(IdButtonCancel, false);
    SetActivePage(Index);
    PageControlChange();
}

void TInstallerForm::ButtonNextClick() { ChangePage(ActivePage + 1); }

void TInstallerForm::ButtonBackClick() { ChangePage(ActivePage - 1); }

void TInstallerForm::ButtonCancelClick() { SendMessageW(Window, WM_CLOSE, 0, 0); }

bool TInstallerForm::FormCloseQuery()
{
    switch (CloseDecisionFor(static_cast<TPage>(ActivePage), IsWindowEnabled(Control(IdButtonCancel)) != FALSE)) {
    case TCloseDecision::Close:
        return true;
    case TCloseDecision::Refuse:
        return false;
    case TCloseDecision::Ask:
        break;
    }
    return MessageDlg(Window, L"Exit Installer", L"Are you sure you want to cancel the Corvel installation?",
                      {TDialogButton::Yes, TDialogButton::No}) == IDYES;
}

void TInstallerForm::CheckBoxLicenseChange() { SetEnabled(IdButtonNext, IsChecked(IdCheckBoxLicense)); }

void TInstallerForm::CheckBoxOutputChange()
{
    if (!LogOnCompletionPage)
        ShowWindow(Control(IdMemoOutput), IsChecked(IdCheckBoxOutput) ? SW_SHOW : SW_HIDE);
}

void TInstallerForm::PageControlChange()
{
    const TPageState State = PageStateFor(static_cast<TPage>(ActivePage), IsChecked(IdCheckBoxLicense), DebugMode);
    auto Apply = [this](TControlId Id, const TButtonChange& Change) {
        const HWND H = Control(Id);
        if (Change.Caption)
            SetWindowTextW(H, Change.Caption->c_str());
        if (Change.Visible)
            ShowWindow(H, *Change.Visible ? SW_SHOW : SW_HIDE);
        if (Change.Enabled)
            EnableWindow(H, *Change.Enabled ? TRUE : FALSE);
    };
    Apply(IdButtonBack, State.Back);
    Apply(IdButtonNext, State.Next);
    Apply(IdButtonCancel, State.Cancel);
    for (TControlId Id : {IdButtonNext, IdButtonCancel})
        SendMessageW(Control(Id), BM_SETSTYLE, Id == DefaultButton() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    if (State.ShowsLogOnCompletion && !LogOnCompletionPage) {
        LogOnCompletionPage = true;
        SetParent(Control(IdMemoOutput), Control(IdTabSheetComplete));
        LayoutControls();
        ShowWindow(Control(IdMemoOutput), SW_SHOW);
    }
    // Keep the keyboard focus on an enabled, visible control of the wizard.
    const HWND Focus = GetFocus();
    if (!Focus || !IsWindowEnabled(Focus) || !IsWindowVisible(Focus)) {
        for (TControlId Id : {IdButtonNext, IdButtonCancel, IdButtonBack})
            if (IsWindowEnabled(Control(Id)) && IsWindowVisible(Control(Id))) {
                SetFocus(Control(Id));
                break;
            }
    }
    if (State.RunsInstallation)
        Installation();
}

void TInstallerForm::LinkLabelClick(TControlId Id)
{
    if (IsLogFileLabel(Id)) {
        // The folder that holds the log file.
        OpenForTheUser(LogFilePath.substr(0, LogFilePath.find_last_of(L'\\') + 1));
        return;
    }
    wchar_t Address[2048] = {};
    GetWindowTextW(Control(Id), Address, 2048);
    OpenForTheUser(Address);
}

void TInstallerForm::OpenForTheUser(const std::wstring& Address)
{
    // A browser or a folder window must not start with the installer's administrator rights:
    // it is opened by the desktop's own shell, or the address is shown for the user to open.
    if (OpenAsDesktopUser(Address, 5000, [] { CorvelUtils::ProcessMessages(); })) {
        OutputLines->Add(L"Info: the desktop's shell opened " + Address + L".");
    } else {
        OutputLines->Add(L"Info: no desktop shell opened " + Address + L"; it is shown instead.");
        ShowMessage(Window, CorvelFacts::INSTALLER_TITLE, L"Please open this address yourself:\r\n\r\n" + Address);
    }
}

// ---------------------------------------------------------------------------------------
// The run

void TInstallerForm::Installation()
{
    if (InstallationStarted)
        return;
    InstallationStarted = true;
    InstallationBuildIn();
}

void TInstallerForm::InstallationBuildIn()
{
    TInstallationHostWin Host(
        *OutputLines, [this](int Step, const std::wstring& Status) { SetNextStatus(Step, Status); },
        [this] { SetEnabled(IdButtonCancel, true); });
    const TInstallationChoices Choices = ReadChoices();
    TInstallationEngine Engine(Host, Choices, UnpackPath);
    const bool Completed = Engine.Run();
    if (Options.Mode == TUiMode::Passive) {
        // Nobody is there to press Finish or Cancel: the window closes itself.
        ExitCode = UnattendedExitCode(Completed, Choices.HyperV);
        DestroyWindow(Window);
        return;
    }
    if (!Completed) {
        ShowWindow(Control(IdLabelInstallationLogFile), SW_SHOW);
        LayoutControls();
        return;
    }
    if (!Engine.RecommendsReboot())
        ShowWindow(Control(IdLabelRecommendReboot), SW_HIDE);
    ButtonNextClick();
}

TInstallationChoices TInstallerForm::ReadChoices() const
{
    TInstallationChoices Choices;
    Choices.Type = IsChecked(IdRadioButtonConfigFull)      ? TInstallationType::Full
                   : IsChecked(IdRadioButtonConfigMinimal) ? TInstallationType::Minimal
                                                           : TInstallationType::None;
    Choices.HyperV = IsChecked(IdRadioButtonHyperVDoNothing) ? THyperVChoice::DoNothing
                     : IsChecked(IdRadioButtonHyperVDisable) ? THyperVChoice::Disable
                                                             : THyperVChoice::ReEnable;
    return Choices;
}

void TInstallerForm::SetNextStatus(int Step, const std::wstring& Status, const CorvelUtils::TStrings* Output)
{
    if (IsProgressStep(Step))
        SendMessageW(Control(IdProgressBar), PBM_SETPOS, Step, 0);
    const std::wstring Line = StatusLine(Step, Status);
    SetWindowTextW(Control(IdPanelStatus), Line.c_str());
    OutputLines->Add(Line);
    if (Output) {
        for (std::size_t I = 0; I < Output->Count(); ++I)
            OutputLines->Add(Output->Get(I));
    }
    static const unsigned Slice = StatusPauseSliceMs(CorvelUtils::EnvironmentVariable(STATUS_PAUSE_VARIABLE));
    for (int I = 0; I < STATUS_PAUSE_SLICES; ++I) {
        Sleep(Slice);
        CorvelUtils::ProcessMessages();
    }
}

// ---------------------------------------------------------------------------------------
// Keyboard

std::vector<HWND> TInstallerForm::RadioGroupOf(HWND Button) const
{
    // The radio buttons of Button's group, in layout order.
    for (const auto& Page : InstallerLayout().Pages) {
        std::vector<std::vector<HWND>> Groups;
        for (const auto& C : Page.Controls) {
            if (C.Kind != TKind::RadioButton)
                continue;
            if (C.StartsGroup || Groups.empty())
                Groups.emplace_back();
            Groups.back().push_back(Control(C.Id));
        }
        for (const auto& Group : Groups)
            if (std::find(Group.begin(), Group.end(), Button) != Group.end())
                return Group;
    }
    return {};
}

bool TInstallerForm::PreTranslateMessage(MSG& Msg)
{
    if (Msg.message == WM_KEYDOWN &&
        (Msg.wParam == VK_UP || Msg.wParam == VK_DOWN || Msg.wParam == VK_LEFT || Msg.wParam == VK_RIGHT)) {
        if (CorvelWindowKit::IsRadioButton(Msg.hwnd) && IsChild(Window, Msg.hwnd)) {
            CorvelWindowKit::MoveRadioSelection(RadioGroupOf(Msg.hwnd), Msg.hwnd,
                                                (Msg.wParam == VK_UP || Msg.wParam == VK_LEFT) ? -1 : 1);
            return true;
        }
    }
    if (Msg.message == WM_MOUSEWHEEL && ActivePage == static_cast<int>(TPage::HyperV)) {
        // The wheel scrolls the Hyper-V page wherever the pointer is over it.
        POINT P{GET_X_LPARAM(Msg.lParam), GET_Y_LPARAM(Msg.lParam)};
        RECT R;
        GetWindowRect(Control(IdHyperVScrollBox), &R);
        if (PtInRect(&R, P)) {
            SendMessageW(Control(IdHyperVScrollBox), WM_MOUSEWHEEL, Msg.wParam, Msg.lParam);
            return true;
        }
    }
    return IsDialogMessageW(Window, &Msg) != FALSE;
}

// ---------------------------------------------------------------------------------------
// Window procedures

bool TInstallerForm::OnChildMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result)
{
    switch (Msg) {
    case WM_COMMAND: {
        const int Id = LOWORD(W);
        const int Code = HIWORD(W);
        switch (Id) {
        case IdButtonNext:
            if (Code == BN_CLICKED)
                ButtonNextClick();
            break;
        case IdButtonBack:
            if (Code == BN_CLICKED)
                ButtonBackClick();
            break;
        case IdButtonCancel:
            if (Code == BN_CLICKED)
                ButtonCancelClick();
            break;
        case IdCheckBoxLicense:
            if (Code == BN_CLICKED)
                CheckBoxLicenseChange();
            break;
        case IdCheckBoxOutput:
            if (Code == BN_CLICKED)
                CheckBoxOutputChange();
            break;
        case IdLabelConfigHyperVLinkGreenTurtle:
        case IdLabelConfigHyperVLinkHostOS:
        case IdLabelConfigHyperVLinkTallowen:
        case IdLabelConfigHyperVLinkUSBInstall:
        case IdLabelConfigHyperVLinkCorvelHost:
        case IdLabelInstallationLogFile:
        case IdLabelCompleteLogFile:
            if (Code == STN_CLICKED)
                LinkLabelClick(static_cast<TControlId>(Id));
            break;
        case IdPassiveRun:
            // Straight to the installation page: the run starts there, as after Execute.
            ChangePage(static_cast<int>(TPage::Installation));
            break;
        case IDOK: {
            // Enter presses the default button, and does nothing while it cannot be pressed.
            const HWND Button = Control(DefaultButton());
            if (IsWindowEnabled(Button))
                SendMessageW(Button, BM_CLICK, 0, 0);
            break;
        }
        case IDCANCEL:
            SendMessageW(Window, WM_CLOSE, 0, 0);
            break;
        default:
            if (Code == BN_CLICKED)
                CorvelWindowKit::KeepChosenRadioAsTabStop(reinterpret_cast<HWND>(L));
            break;
        }
        Result = 0;
        return true;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
        const HDC Dc = reinterpret_cast<HDC>(W);
        const HWND Child = reinterpret_cast<HWND>(L);
        const int Id = GetDlgCtrlID(Child);
        if (Id == IdMemoOutput) {
            SetTextColor(Dc, RGB(255, 255, 255));
            SetBkColor(Dc, RGB(0, 0, 0));
            Result = reinterpret_cast<LRESULT>(LogBrush.Get());
            return true;
        }
        if (Id == IdMemoLicense) {
            SetBkColor(Dc, GetSysColor(COLOR_WINDOW));
            Result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            return true;
        }
        if (IsLinkLabel(Id))
            SetTextColor(Dc, GetSysColor(COLOR_ACTIVECAPTION));
        SetBkColor(Dc, GetSysColor(COLOR_BTNFACE));
        Result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        return true;
    }
    case WM_SETCURSOR: {
        const int Id = GetDlgCtrlID(reinterpret_cast<HWND>(W));
        if (IsLinkLabel(Id)) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            Result = TRUE;
            return true;
        }
        return false;
    }
    }
    return false;
}

LRESULT TInstallerForm::HandleMessage(UINT Msg, WPARAM W, LPARAM L)
{
    switch (Msg) {
    case WM_CLOSE:
        if (FormCloseQuery())
            DestroyWindow(Window);
        return 0;
    case WM_DESTROY:
        FormDestroy();
        return 0;
    case DM_GETDEFID:
        return MAKELRESULT(DefaultButton(), DC_HASDEFID);
    }
    return TWindow::HandleMessage(Msg, W, L);
}

} // namespace CorvelInstaller
