#include "CorvelInstaller_Main_win.h"

#include "AdministratorsSettings_win.h"
#include "Choices.h"
#include "Processes_win.h"
#include "Text_win.h"
#include "DesktopShell_win.h"
#include "DesktopUser_win.h"
#include "InstallationHost_win.h"
#include "InstallationPlan.h"
#include "MessageDlg_win.h"
#include "Mnemonics.h"
#include "ProductFacts.h"
#include "RcData_win.h"
#include "TextConv.h"
#include "WinUi_win.h"
#include "WizardLogic.h"

#include <commctrl.h>

#include <algorithm>

namespace CorvelInstaller {

using namespace CorvelWindowKit;

// Null until Create sets it.
TInstallerForm* InstallerForm = nullptr;

// ---------------------------------------------------------------------------------------
// Window creation

void TInstallerForm::Create(int ShowCommand, const TInstallerOptions& GivenOptions, TStartUpSession& StartUp,
                            TLogSink& Log, const std::wstring& LogFile, const std::wstring& Note)
{
    InstallerForm = this;
    HyperVNote = Note;
    Options = GivenOptions;
    Session = &StartUp;
    OutputLines = &Log;
    LogFilePath = LogFile;
    const auto& L = InstallerLayout();
    const TWindowFrame& F = L.Frame;
    const int LeastHeight = F.ClientHeight - L.PageControl.Height + L.MinPageHeight;
    CreateTopLevel(F.ClassName, F.Caption, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
                   WS_EX_CONTROLPARENT, nullptr, {F.ClientWidth, F.ClientHeight, F.ClientWidth, LeastHeight});
    CreateControls();
    FormCreate();
    LayoutControls();
    ShowWindow(Window, ShowCommand);
    UpdateWindow(Window);
    SetFocus(Control(IdCheckBoxLicense));
    // /passive: the progress only, no questions; the run starts once the window is shown.
    if (Options.Mode == TUiMode::Passive)
        PostMessageW(Window, WM_COMMAND, MAKEWPARAM(IdPassiveRun, 0), 0);
}

// The frame (banner, page control with a container per page, button panel) is the wizard's own;
// what is on the pages and in the panel comes from the layout's tables.
void TInstallerForm::CreateControls()
{
    const auto& L = InstallerLayout();
    auto Container = [&](HWND Parent, int Id, DWORD Style, const wchar_t* Text = L"") {
        const HWND H = CreateContainer(Parent, Id, WS_EX_CONTROLPARENT, Style | WS_CLIPCHILDREN, Text);
        // Id 0 is for containers that are not looked up by id, such as the content window inside a
        // page's box.
        if (Id)
            Controls.Add(Id, H);
        return H;
    };
    Controls.Add(IdImageBanner, Banner.CreateControl(Window, IdImageBanner));
    const HWND Pages = Container(Window, IdPageControl, WS_VISIBLE);
    for (const auto& Page : L.Pages) {
        // Created without WS_VISIBLE; SetActivePage shows one sheet and hides the others.
        const HWND Sheet = Container(Pages, Page.Id, 0, Page.TabCaption);
        auto& Box = PageBoxes[Page.Id];
        const int BoxId = Page.Scrolls ? IdHyperVScrollBox : 0;
        Box.Create(Sheet, BoxId, [&](HWND B) { return Container(B, 0, WS_VISIBLE); });
        if (BoxId)
            Controls.Add(BoxId, Box.BoxHandle());
        Controls.CreateTable(Box.ContentHandle(), Page.Controls);
    }
    const HWND Panel = Container(Window, IdPanelControl, WS_VISIBLE);
    for (const auto& B : L.Buttons)
        EnableWindow(Controls.Create(Panel, B.Row), B.EnabledAtStart);
    CreateFonts();

    // The sink gets the memo's handle by value. The handle stays the same when PageControlChange
    // moves the memo to another parent, so lines keep arriving there.
    OutputLines->Show([Memo = Control(IdMemoOutput)](const std::wstring& Line) { AppendToMemo(Memo, Line + L"\n"); });
    // The stored layout names the Hyper-V page as the active one; FormCreate overrides it.
    for (std::size_t I = 0; I < L.Pages.size(); ++I)
        if (L.Pages[I].Id == L.StoredActivePage)
            SetActivePage(static_cast<int>(I));
}

// Reads the button's own style bit instead of calling IsWindowVisible, which would also depend on
// the parents being visible.
TControlId TInstallerForm::DefaultButton() const
{
    // Next (or Execute) while it is shown; Finish on the completion page.
    const bool NextShown = GetWindowLongPtrW(Control(IdButtonNext), GWL_STYLE) & WS_VISIBLE;
    return NextShown ? IdButtonNext : IdButtonCancel;
}

void TInstallerForm::LayoutControls()
{
    const auto& L = InstallerLayout();
    RECT Client;
    GetClientRect(Window, &Client);
    const int Width = Client.right, Height = Client.bottom;
    // From the bottom up: the button row on its margin, the page control above it, the banner
    // with what is left once the page has its designed height.
    const int Margin = Scale(L.PanelControl.Left);
    // The buttons as wide and as high as their captions need at the person's text size.
    std::vector<int> Needed;
    int RowHeight = Scale(L.PanelControl.Height);
    for (const auto& B : L.Buttons) {
        const HWND H = Control(static_cast<TControlId>(B.Row.Id));
        const auto Font = reinterpret_cast<HFONT>(SendMessageW(H, WM_GETFONT, 0, 0));
        Needed.push_back(
            CorvelUtils::MeasureTextWidth(H, Font, CorvelWindowKit::WithoutMnemonic(CorvelUtils::WindowText(H))) +
            Scale(16));
        RowHeight = std::max(RowHeight, CorvelUtils::MeasureTextHeight(H, Font, L"Ag", Width) + Scale(8));
    }
    const int PanelTop = Height - Margin - RowHeight;
    const int Available = PanelTop - 2 * Margin;
    const int BannerHeight = std::clamp(Available - Scale(L.PageControl.Height), 0, Scale(L.Banner.Height));
    MoveWindow(Control(IdImageBanner), 0, 0, Width, BannerHeight, TRUE);
    ShowWindow(Control(IdImageBanner), BannerHeight > 0 ? SW_SHOW : SW_HIDE);
    const int PageTop = BannerHeight + Margin, PageW = Width - 2 * Margin;
    const int PageH = std::max(0, PanelTop - Margin - PageTop);
    MoveWindow(Control(IdPageControl), Margin, PageTop, PageW, PageH, TRUE);
    MoveWindow(Control(IdPanelControl), Margin, PanelTop, PageW, RowHeight, TRUE);
    // The buttons keep their distance from the row's right end and from each other.
    const auto Places = PlaceButtonRow(L.Buttons, Needed, PageW, Dpi());
    for (std::size_t I = 0; I < L.Buttons.size(); ++I)
        MoveWindow(Control(static_cast<TControlId>(L.Buttons[I].Row.Id)), Places[I].Left, 0, Places[I].Width, RowHeight,
                   TRUE);

    for (const auto& Page : L.Pages) {
        MoveWindow(Control(Page.Id), 0, 0, PageW, PageH, TRUE);
        std::vector<TControlSpec> Stack = Page.Controls;
        if (Page.Id == IdTabSheetComplete && LogOnCompletionPage) {
            // In debug mode the log fills the completion page below its labels.
            TControlSpec Label = *FindStacked(L, IdLabelOutput);
            Label.SpaceAbove = 10;
            Stack.push_back(Label);
            Stack.push_back(*FindStacked(L, IdMemoOutput));
        }
        auto& Box = PageBoxes[Page.Id];
        Box.Fit(0, 0, PageW, PageH,
                [&](int W, int H) { return Controls.Stack(Box.ContentHandle(), Stack, W, H, L.PageStack, Dpi()); });
    }
    // What moved leaves nothing of itself where it stood.
    RedrawWindow(Control(IdPageControl), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

// ---------------------------------------------------------------------------------------
// Start-up and end

void TInstallerForm::FormCreate()
{
    Taskbar.Attach(Window, Control(IdProgressBar), BAR_RANGE);
    DebugMode = Session->DebugMode();
    UnpackPath = Session->UnpackPath();
    // The choices the command line gives are the pages' choices at start.
    if (Options.Type)
        for (const auto& C : INSTALLATION_TYPES)
            Controls.Check(C.Radio, *Options.Type == C.Value);
    if (Options.HyperV)
        for (const auto& C : HYPERV_CHOICES)
            Controls.Check(C.Radio, *Options.HyperV == C.Value);
    const std::wstring LogText = L"Log file: " + LogFilePath;
    for (TControlId Id : {IdLabelInstallationLogFile, IdLabelCompleteLogFile})
        Controls.SetCaption(Id, LogText);
    if (DebugMode)
        SetWindowTextW(Window, (std::wstring(InstallerLayout().Frame.Caption) + L" [DEBUG MODE]").c_str());
    // The tab strip is never shown: pages change only through the wizard's buttons.
    SetActivePage(static_cast<int>(TPage::License));
    LoadResources();
    ShowWindow(Control(IdLabelOutput), SW_HIDE);
    ShowWindow(Control(IdMemoOutput), SW_HIDE);
    ShowWindow(Control(IdLabelInstallationLogFile), SW_HIDE);
    // The completion page's next steps, shown when the run offers them.
    for (TControlId Id : {IdRadioButtonRestartNow, IdRadioButtonRestartLater, IdCheckBoxStartStarter})
        ShowWindow(Control(Id), SW_HIDE);
    CorvelUtils::MakeLiveRegion(Control(IdPanelStatus));
    // Above the choices, only when there is something to say of Windows' hypervisor.
    SetWindowTextW(Control(IdLabelHyperVReadiness), HyperVNote.c_str());
    ShowWindow(Control(IdLabelHyperVReadiness), HyperVNote.empty() ? SW_HIDE : SW_SHOW);
}

// A resource that is not found is skipped, and start-up goes on without it.
void TInstallerForm::LoadResources()
{
    CorvelUtils::SetWindowIcons(Window, InstallerLayout().Frame.Icon);
    if (const auto BannerData = CorvelUtils::RcData(L"BANNERWINDOWS"))
        Banner.Decode(BannerData->data(), BannerData->size());
    if (const auto LicenseData = CorvelUtils::RcData(L"LICENSE")) {
        // A multi-line edit control breaks lines at CR LF, so the line ends are converted before
        // the text is set.
        const std::wstring Text = CorvelUtils::WithCrLf(CorvelUtils::AnsiToWide(std::string(*LicenseData)));
        SetWindowTextW(Control(IdMemoLicense), Text.c_str());
    }
}

// Runs inside DestroyWindow, so ExitCode must have its final value before that call.
void TInstallerForm::FormDestroy()
{
    Session->End();
    PostQuitMessage(ExitCode);
}

// ---------------------------------------------------------------------------------------
// Page flow

void TInstallerForm::SetActivePage(int Index)
{
    // Only switches which sheet is visible; the button states are left to PageControlChange. An
    // index outside the pages is clamped, so -1 gives the first page.
    const auto& Pages = InstallerLayout().Pages;
    ActivePage = std::clamp(Index, 0, static_cast<int>(Pages.size()) - 1);
    for (int I = 0; I < static_cast<int>(Pages.size()); ++I)
        ShowWindow(Control(Pages[I].Id), I == ActivePage ? SW_SHOW : SW_HIDE);
}

// For the installation page this returns only after the run has ended. A completed run outside
// passive mode has by then already moved to the completion page through a nested call.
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

void TInstallerForm::ButtonCancelClick()
{
    // Finish does what the completion page says; the close box and Esc only close.
    if (ActivePage == static_cast<int>(TPage::Complete))
        FinishClick();
    SendMessageW(Window, WM_CLOSE, 0, 0);
}

void TInstallerForm::FinishClick()
{
    if (!StarterToStart.empty() && Controls.IsChecked(IdCheckBoxStartStarter)) {
        // As the person at the desktop, through their shell's token: never with the installer's rights.
        const TDesktopUser Person;
        if (!Person.Token())
            OutputLines->Add(L"Info: Corvel Starter was not started: nobody is signed in at the desktop.");
        else if (const auto Failed = CorvelUtils::StartProgramAs(Person.Token(), StarterToStart))
            OutputLines->Add(CorvelUtils::DescribeWin32Failure(Failed->Call, Failed->Code,
                                                               L"Warning: Corvel Starter could not be started."));
        else
            OutputLines->Add(L"Info: Corvel Starter was started for " + Person.Facts().UserName + L".");
    }
    if (RestartOffered && Controls.IsChecked(IdRadioButtonRestartNow)) {
        RestartChosen = true;
        OutputLines->Add(L"Info: Windows restarts now, as chosen on the completion page.");
    }
}

// The state of the Cancel button is passed on because Esc and the title bar still work while that
// button is disabled.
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

// This covers clicks on the box; when the page is entered again, PageControlChange passes the
// box's state to PageStateFor instead.
void TInstallerForm::CheckBoxLicenseChange() { SetEnabled(IdButtonNext, Controls.IsChecked(IdCheckBoxLicense)); }

void TInstallerForm::CheckBoxOutputChange()
{
    if (LogOnCompletionPage)
        return;
    const int Show = Controls.IsChecked(IdCheckBoxOutput) ? SW_SHOW : SW_HIDE;
    ShowWindow(Control(IdLabelOutput), Show);
    ShowWindow(Control(IdMemoOutput), Show);
    // The details' label takes its room above them only while they are shown.
    LayoutControls();
}

void TInstallerForm::PageControlChange()
{
    const TPageState State =
        PageStateFor(static_cast<TPage>(ActivePage), Controls.IsChecked(IdCheckBoxLicense), DebugMode);
    Controls.Apply(IdButtonBack, State.Back);
    Controls.Apply(IdButtonNext, State.Next);
    Controls.Apply(IdButtonCancel, State.Cancel);
    // A new caption may need a wider button.
    LayoutControls();
    for (TControlId Id : {IdButtonNext, IdButtonCancel})
        SendMessageW(Control(Id), BM_SETSTYLE, Id == DefaultButton() ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
    if (State.ShowsLogOnCompletion && !LogOnCompletionPage) {
        LogOnCompletionPage = true;
        for (TControlId Id : {IdLabelOutput, IdMemoOutput})
            SetParent(Control(Id), PageBoxes[IdTabSheetComplete].ContentHandle());
        // Right after its label, which names it, there too.
        SetWindowPos(Control(IdMemoOutput), Control(IdLabelOutput), 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        ShowWindow(Control(IdLabelOutput), SW_SHOW);
        LayoutControls();
        ShowWindow(Control(IdMemoOutput), SW_SHOW);
    }
    // A control of a page left behind keeps no focus; during the run, when the buttons wait,
    // "Show installation details" has it.
    CorvelUtils::KeepFocusUsable(
        {Control(IdButtonNext), Control(IdButtonCancel), Control(IdButtonBack), Control(IdCheckBoxOutput)});
    if (State.RunsInstallation)
        Installation();
}

void TInstallerForm::LinkLabelClick(TControlId Id)
{
    if (Id == IdLabelInstallationLogFile || Id == IdLabelCompleteLogFile) {
        // The folder that holds the log file.
        OpenForTheUser(Window, LogFilePath.substr(0, LogFilePath.find_last_of(L'\\') + 1), *OutputLines);
        return;
    }
    // The link says where it leads; its row holds the address.
    if (const TControlSpec* Row = FindStacked(InstallerLayout(), Id); Row && !Row->Address.empty())
        OpenForTheUser(Window, Row->Address, *OutputLines);
}

// ---------------------------------------------------------------------------------------
// The run

void TInstallerForm::Installation()
{
    // The flag is set before the run, not after it, because messages are handled during the run.
    // Coming back to the page does not start a second one.
    if (InstallationStarted)
        return;
    InstallationStarted = true;
    InstallationBuildIn();
}

void TInstallerForm::InstallationBuildIn()
{
    TMachineHostWin Machine(
        *OutputLines, [this](int Step, const std::wstring& Status) { SetNextStatus(Step, Status); },
        [this] { SetEnabled(IdButtonCancel, true); });
    Machine.WorkIn(UnpackPath);
    TInstallationHostWin Host(Machine);
    // A long step's own progress: the bar moves on within the step, the status panel adds the
    // percentage; the status log keeps its line as it was.
    Machine.OnStepProgress([this](int Step, int Percent) {
        Taskbar.Show(BarPositionWithin(Step, Percent));
        SetWindowTextW(Control(IdPanelStatus),
                       (ShownStatus + L" (" + CorvelUtils::DecimalText(Percent) + L"%)").c_str());
    });
    const TInstallationChoices Choices = ReadChoices();
    TInstallationEngine Engine(Machine, Host, Choices, UnpackPath);
    const bool Completed = Engine.Run();
    if (Options.Mode == TUiMode::Passive) {
        // Nobody is there to press Finish or Cancel: the window closes itself.
        ExitCode = UnattendedExitCode(Completed, Engine.RecommendsReboot(), Engine.MetAnotherInstallation());
        DestroyWindow(Window);
        return;
    }
    ExitCode = Completed ? EXIT_SUCCESS_CODE : UnattendedExitCode(false, false, Engine.MetAnotherInstallation());
    if (!Completed) {
        Taskbar.ShowError();
        ShowWindow(Control(IdLabelInstallationLogFile), SW_SHOW);
        LayoutControls();
        return;
    }
    Taskbar.Clear();
    // A run that changed nothing says so rather than that it installed Corvel.
    if (Engine.FoundEverythingInstalled())
        SetWindowTextW(Control(IdLabelCompleteDesc), ALREADY_INSTALLED_TEXT.c_str());
    else if (!Engine.MachinesSetUpFor().empty() || Engine.KeptForEachUser())
        SetWindowTextW(Control(IdLabelCompleteDesc),
                       CompletedText(Engine.MachinesSetUpFor(), Engine.KeptForEachUser()).c_str());
    if (!Engine.RecommendsReboot())
        ShowWindow(Control(IdLabelRecommendReboot), SW_HIDE);
    const TCompletionOffer Offer = CompletionOfferFor(Engine.InstalledStarter(), Machine.DesktopFacts(),
                                                      Engine.RecommendsReboot(), Options.NoRestart);
    if (Offer.StartStarter) {
        StarterToStart = Engine.InstalledStarter();
        ShowWindow(Control(IdCheckBoxStartStarter), SW_SHOW);
    }
    RestartOffered = Offer.RestartChoice;
    for (TControlId Id : {IdRadioButtonRestartNow, IdRadioButtonRestartLater})
        ShowWindow(Control(Id), RestartOffered ? SW_SHOW : SW_HIDE);
    LayoutControls();
    ButtonNextClick();
}

// Reads the radios rather than the command line; FormCreate has already put the given options into
// them, so passive and interactive runs share this path.
TInstallationChoices TInstallerForm::ReadChoices() const
{
    auto Checked = [this](TControlId Radio) { return Controls.IsChecked(Radio); };
    TInstallationChoices Choices;
    Choices.Type = ChosenValue(INSTALLATION_TYPES, Checked);
    Choices.HyperV = ChosenValue(HYPERV_CHOICES, Checked);
    Choices.KeepAppliance = Options.KeepAppliance;
    // /passive asks nothing: the starter's package shows no dialogs either.
    Choices.Unattended = Options.Mode == TUiMode::Passive;
    return Choices;
}

void TInstallerForm::SetNextStatus(int Step, const std::wstring& Status, const CorvelUtils::TStrings* Output)
{
    if (IsProgressStep(Step))
        Taskbar.Show(BarPositionAt(Step));
    const std::wstring Line = StatusLine(Step, Status);
    // A screen reader speaks each new step; the percentages within one it leaves unsaid.
    CorvelUtils::SetLiveText(Control(IdPanelStatus), Line);
    ShownStatus = Line;
    OutputLines->Add(Line);
    if (Output) {
        for (std::size_t I = 0; I < Output->Count(); ++I)
            OutputLines->Add(Output->Get(I));
    }
    static const unsigned Slice = StatusPauseSliceMs(CorvelUtils::AdministratorsSetting(STATUS_PAUSE_SETTING));
    for (int I = 0; I < STATUS_PAUSE_SLICES; ++I) {
        Sleep(Slice);
        CorvelUtils::ProcessMessages();
    }
}

// ---------------------------------------------------------------------------------------
// Keyboard and messages

bool TInstallerForm::PreTranslateMessage(MSG& Msg)
{
    auto& Box = PageBoxes[InstallerLayout().Pages[static_cast<std::size_t>(ActivePage)].Id];
    if (Box.TakeWheel(Msg))
        return true;
    // The radio keys are tried first because IsDialogMessageW would otherwise handle the arrows
    // itself. A true result means the message is used up, and the caller must not dispatch it
    // again.
    const bool Used = Controls.HandleRadioKeys(Window, Msg) || IsDialogMessageW(Window, &Msg);
    // The key may have moved the focus, so the control that has it now is scrolled into view.
    if (Used && Msg.message == WM_KEYDOWN)
        Box.ShowControl(GetFocus());
    return Used;
}

void TInstallerForm::OnCommand(int Id)
{
    if (Controls.IsLink(Id)) {
        LinkLabelClick(static_cast<TControlId>(Id));
        return;
    }
    switch (Id) {
    case IdButtonNext:
        return ButtonNextClick();
    case IdButtonBack:
        return ButtonBackClick();
    case IdButtonCancel:
        return ButtonCancelClick();
    case IdCheckBoxLicense:
        return CheckBoxLicenseChange();
    case IdCheckBoxOutput:
        return CheckBoxOutputChange();
    // Posted by Create, so the run starts from the message loop and not inside Create.
    case IdPassiveRun:
        // Straight to the installation page: the run starts there, as after Execute.
        return ChangePage(static_cast<int>(TPage::Installation));
    case IDOK: {
        // Enter presses the default button, and does nothing while it cannot be pressed.
        const HWND Button = Control(DefaultButton());
        if (IsWindowEnabled(Button))
            SendMessageW(Button, BM_CLICK, 0, 0);
        return;
    }
    // Sent for Esc, whether or not the Cancel button is enabled; FormCloseQuery settles it.
    case IDCANCEL:
        SendMessageW(Window, WM_CLOSE, 0, 0);
        return;
    }
}

bool TInstallerForm::OnChildMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result)
{
    // Clicks of buttons, boxes and links, Enter and Esc, and the /passive start.
    return Controls.HandleNotification(Msg, W, L, Result, [this](int Id) { OnCommand(Id); });
}

LRESULT TInstallerForm::HandleMessage(UINT Msg, WPARAM W, LPARAM L)
{
    // Checked outside the switch because the taskbar's message number is registered at run time
    // and cannot be a case label.
    if (Taskbar.ButtonCreated(Msg))
        return 0;
    switch (Msg) {
    // Handled here in full, since the default handling would destroy the window without asking.
    case WM_CLOSE:
        if (FormCloseQuery())
            DestroyWindow(Window);
        return 0;
    case WM_DESTROY:
        FormDestroy();
        return 0;
    // IsDialogMessageW asks this to find the button for Enter; DC_HASDEFID marks the id as valid.
    case DM_GETDEFID:
        return MAKELRESULT(DefaultButton(), DC_HASDEFID);
    }
    return TWindow::HandleMessage(Msg, W, L);
}

} // namespace CorvelInstaller
