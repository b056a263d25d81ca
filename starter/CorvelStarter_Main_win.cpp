#include "CorvelStarter_Main_win.h"

#include "CorvelStarter_Config.h"
#include "CorvelStarter_Error_win.h"
#include "AdministratorsSettings_win.h"
#include "ApplianceStore.h"
#include "Processes_win.h"
#include "Text_win.h"
#include "MachineList.h"
#include "MessageDlg_win.h"
#include "ProductFacts.h"
#include "TextConv.h"
#include "WinUi_win.h"

#include <cwchar>
#include <memory>
#include <vector>

namespace CorvelStarter {

TMainForm* MainForm = nullptr;

namespace {

constexpr UINT_PTR POLL_TIMER = 1;
constexpr UINT POLL_INTERVAL_MS = 3000;

// A setting in milliseconds of an administrator's; Default when it is absent or 0.
unsigned AdministratorsMilliseconds(const wchar_t* Name, unsigned Default)
{
    const auto Ms = CorvelUtils::AdministratorsSetting(Name);
    return Ms && *Ms > 0 ? *Ms : Default;
}

// How often the running list is asked for (tests that change VBoxManage's file while the window
// is open set a long interval, so that no poll runs the file at that moment), and how long a guest
// has to shut down before the person is asked.
UINT PollInterval() { return AdministratorsMilliseconds(L"StarterPollMs", POLL_INTERVAL_MS); }
unsigned ShutdownWaitMs() { return AdministratorsMilliseconds(L"StarterShutdownWaitMs", STOP_WAIT_MS); }

TCommandOutcome RunVBoxManage(const std::wstring& VBoxManage, const std::wstring& Arguments)
{
    return RunCommandHidden(CorvelUtils::VBoxManageCommand(VBoxManage, Arguments));
}

} // namespace

TCommandOutcome RunCommandHidden(const std::wstring& CommandLine)
{
    TCommandOutcome Outcome;
    try {
        Outcome.ExitCode = CorvelUtils::RunHidden(CommandLine, Outcome.Output);
    } catch (const std::exception& E) {
        Outcome.Started = false;
        Outcome.Output = CorvelUtils::Utf8ToWide(E.what());
    }
    return Outcome;
}

bool ProgramExists(const std::wstring& Path)
{
    if (Path.empty())
        return false;
    // Opening the file follows links; a link whose target is gone does not count.
    const CorvelUtils::TFileHandle F(CreateFileW(Path.c_str(), 0,
                                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION Info{};
    return F && GetFileInformationByHandle(F.Get(), &Info) && !(Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

void StartProgram(const std::wstring& CommandLine)
{
    std::vector<wchar_t> Writable(CommandLine.begin(), CommandLine.end());
    Writable.push_back(L'\0');
    STARTUPINFOW Startup{};
    Startup.cb = sizeof(Startup);
    PROCESS_INFORMATION Info{};
    if (!CreateProcessW(nullptr, Writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Startup, &Info)) {
        const DWORD Code = GetLastError();
        throw CorvelUtils::EProcessError(CorvelUtils::WideToUtf8(L"Failed to execute \"" + CommandLine + L"\": " +
                                                                 CorvelUtils::DescribeWin32Error(Code)));
    }
    // Nobody waits for the program: its handles go at once.
    const CorvelUtils::TProcessHandles Started(Info);
}

void TMainForm::ButtonStartStopClick()
{
    if (!ProgramExists(AppConfig.VBoxManagePath))
        ErrorForm->ReportMissingProgram(Window, L"VBoxManage");
    const std::wstring Caption = CorvelUtils::WindowText(Control(IdButtonStartStop));
    if (ActionRunning || (Caption != START_CAPTION && Caption != STOP_CAPTION))
        return;
    StartAction(Caption == START_CAPTION ? TMachineAction::Start : TMachineAction::Stop);
}

void TMainForm::StartAction(TMachineAction Action)
{
    const HWND Button = Control(IdButtonStartStop);
    // One action at a time: a second press cannot interleave its commands with this one's.
    ActionRunning = true;
    ++Generation;
    EnableWindow(Button, FALSE);
    if (Action == TMachineAction::Stop)
        SetBigCaption(STOPPING_CAPTION);
    const bool Started = CorvelUtils::RunDetached([this, Target = Window, VBoxManage = AppConfig.VBoxManagePath,
                                                   Action] {
        auto Run = [&](const std::wstring& Arguments) { return RunVBoxManage(VBoxManage, Arguments); };
        TActionResult Result;
        if (Action == TMachineAction::Start) {
            Result = RunAction(Action, Run);
        } else {
            TStopWatch Watch;
            Watch.Run = Run;
            Watch.Sleep = [](unsigned Ms) { Sleep(Ms); };
            Watch.Now = [] { return GetTickCount64(); };
            Watch.WaitMs = ShutdownWaitMs();
            Watch.TurnOffNow = [Target](const std::wstring& Machine) {
                // Yes pulls the plug on the guest: Enter answers No, which waits longer.
                return CorvelWindowKit::AskYesNoFromWork(Target, L"" CORVEL_STARTER_TITLE, NotShutDownQuestion(Machine),
                                                         CorvelWindowKit::TDialogButton::No);
            };
            Result = StopMachines(Watch);
        }
        PostToWindow(Target, [this, Result, Action] { ActionDone(Result, Action); });
    });
    if (!Started)
        ActionDone(TActionResult{false, CorvelUtils::DescribeWin32Failure("CreateThread", GetLastError(),
                                                                          L"The command could not be started.")},
                   Action);
}

void TMainForm::ActionDone(const TActionResult& Result, TMachineAction Action)
{
    ActionRunning = false;
    ++Generation;
    const HWND Button = Control(IdButtonStartStop);
    EnableWindow(Button, TRUE);
    // The button had the keyboard until it was disabled: it gets it back, or Tab, Space, Enter
    // and Esc would do nothing until the mouse is used.
    if (GetActiveWindow() == Window)
        CorvelUtils::KeepFocusUsable({Button});
    if (Result.Done) {
        SetBigCaption(CaptionAfter(Action));
        // Started (a saved machine resumed), or shut down as asked: nothing more to say of them,
        // until the workstation's log says how it runs.
        SlowModeText.clear();
        ShowStateText(L"");
        PolledCaption = CaptionAfter(Action);
        if (Action == TMachineAction::Start)
            LookForSlowMode();
        if (CloseWhenStopped && Action == TMachineAction::Stop)
            DestroyWindow(Window);
        return;
    }
    CloseWhenStopped = false;
    // What the machines are now, as far as VirtualBox says: the caption follows the next poll.
    if (Action == TMachineAction::Stop)
        SetBigCaption(STOP_CAPTION);
    // The caption stays: the machines are as they were, as far as the command could tell.
    MessageBoxW(Window, Result.Message.c_str(), L"" CORVEL_STARTER_TITLE, MB_OK | MB_ICONERROR);
    SetFocus(Button);
}

void TMainForm::PollRunningMachines()
{
    if (Checking || ActionRunning || PollRunning || !ProgramExists(AppConfig.VBoxManagePath))
        return;
    const bool AskStates = PolledCaption != START_CAPTION;
    PollRunning = CorvelUtils::RunDetached(
        [this, Target = Window, VBoxManage = AppConfig.VBoxManagePath, Asked = Generation, AskStates] {
            const TCommandOutcome Outcome = RunVBoxManage(VBoxManage, LIST_RUNNING_ARGUMENTS);
            // A list VBoxManage could not give says nothing: the caption stays as it is.
            const std::wstring Caption =
                Outcome.Started && Outcome.ExitCode == 0 ? CaptionForRunningList(Outcome.Output) : L"";
            std::optional<std::wstring> StateText;
            if (Caption == START_CAPTION && AskStates) {
                std::vector<std::wstring> States;
                for (const wchar_t* Machine : {CorvelFacts::WORKSTATION_MACHINE, CorvelFacts::GATEWAY_MACHINE})
                    States.push_back(
                        MachineStateFrom(RunVBoxManage(VBoxManage, CorvelUtils::MachineInfoArguments(Machine)).Output));
                StateText = StateTextFor(States);
            }
            PostToWindow(Target, [this, Asked, Caption, StateText] { PollAnswered(Asked, Caption, StateText); });
        });
}

void TMainForm::PollAnswered(unsigned Asked, const std::wstring& Caption, const std::optional<std::wstring>& StateText)
{
    PollRunning = false;
    // The first answer readies the button, even one VirtualBox could not give: Start then tries.
    if (!IsWindowEnabled(Control(IdButtonStartStop)) && !ActionRunning && Asked == Generation)
        ButtonReady(Caption.empty() ? START_CAPTION : Caption);
    if (Asked != Generation || ActionRunning || Caption.empty())
        return;
    SetBigCaption(Caption);
    PolledCaption = Caption;
    if (Caption == STOP_CAPTION) {
        ShowStateText(SlowModeText);
    } else {
        SlowModeText.clear();
        if (StateText)
            ShowStateText(*StateText);
    }
}

void TMainForm::LookForSlowMode()
{
    // Once for each start, never at every poll: the workstation's VBox.log, in the folder
    // VirtualBox names for it. A log that cannot be read changes nothing.
    CorvelUtils::RunDetached([this, Target = Window, VBoxManage = AppConfig.VBoxManagePath, Asked = Generation] {
        const TCommandOutcome Info =
            RunVBoxManage(VBoxManage, CorvelUtils::MachineInfoArguments(CorvelFacts::WORKSTATION_MACHINE));
        const std::wstring Folder = Info.Started && Info.ExitCode == 0 ? LogFolderFrom(Info.Output) : L"";
        bool Slow = false;
        if (!Folder.empty()) {
            const CorvelUtils::TFileHandle Log(CreateFileW((Folder + L"\\VBox.log").c_str(), GENERIC_READ,
                                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                                           nullptr, OPEN_EXISTING, 0, nullptr));
            // VirtualBox says how it runs the machine near the log's start.
            std::string Text(4u << 20, '\0');
            DWORD Got = 0;
            if (Log && ReadFile(Log.Get(), Text.data(), static_cast<DWORD>(Text.size()), &Got, nullptr)) {
                Text.resize(Got);
                Slow = ShowsSlowMode(Text);
            }
        }
        if (Slow)
            PostToWindow(Target, [this, Asked] {
                if (Asked != Generation || ActionRunning)
                    return;
                SlowModeText = SLOW_MODE_TEXT;
                ShowStateText(SlowModeText);
            });
    });
}

void TMainForm::ShowStateText(const std::wstring& Text)
{
    // Measured again with a new text: a longer line takes the room it needs.
    if (CorvelUtils::SetLiveText(Control(IdLabelState), Text))
        LayoutControls();
}

void TMainForm::SetBigCaption(const std::wstring& Caption)
{
    SetWindowTextW(Control(IdButtonStartStop), Caption.c_str());
    Controls.FitOneLine(IdButtonStartStop, Dpi());
}

void TMainForm::FormCreate()
{
    // The window is there at once, however long VirtualBox's service takes to answer after
    // sign-in: the button says Corvel is being checked, and every question goes to a worker.
    const HWND Button = Control(IdButtonStartStop);
    CorvelUtils::MakeLiveRegion(Control(IdLabelState));
    SetBigCaption(CHECKING_CAPTION);
    EnableWindow(Button, FALSE);
    const bool Started = CorvelUtils::RunDetached([this, Target = Window, VBoxManage = AppConfig.VBoxManagePath] {
        const TSetUpCheck Check = CheckSetUp(VBoxManage);
        PostToWindow(Target, [this, Check] { SetUpChecked(Check); });
    });
    if (!Started)
        SetUpChecked(TSetUpCheck{});
    SetTimer(Window, POLL_TIMER, PollInterval(), nullptr);
}

void TMainForm::SetUpChecked(const TSetUpCheck& Check)
{
    // Machines the installer left to each user's starter come first; a user who declines ends
    // the starter, and is asked again next time.
    if (!SetUpWhenNeeded(Check, Window)) {
        DestroyWindow(Window);
        return;
    }
    Checking = false;
    // Without VBoxManage there is nothing to ask: the button says Start, and a press tells what
    // is missing.
    if (!ProgramExists(AppConfig.VBoxManagePath)) {
        ButtonReady(START_CAPTION);
        return;
    }
    PollRunningMachines();
}

void TMainForm::ButtonReady(const std::wstring& Caption)
{
    const HWND Button = Control(IdButtonStartStop);
    SetBigCaption(Caption);
    EnableWindow(Button, TRUE);
    if (GetActiveWindow() == Window)
        CorvelUtils::KeepFocusUsable({Button});
}

void TMainForm::OnClose()
{
    const std::wstring Caption = CorvelUtils::WindowText(Control(IdButtonStartStop));
    // Nothing of Corvel's to ask about: it does not run, or VirtualBox has not yet said.
    if ((Caption == START_CAPTION || Caption == CHECKING_CAPTION) && !ActionRunning) {
        DestroyWindow(Window);
        return;
    }
    if (ActionRunning && Caption == STOPPING_CAPTION) {
        // Corvel is stopping: the window closes once it has stopped.
        CloseWhenStopped = true;
        return;
    }
    switch (CorvelWindowKit::MessageDlg(Window, L"" CORVEL_STARTER_TITLE, CLOSE_WHILE_RUNNING_QUESTION,
                                        {CorvelWindowKit::TDialogButton::Yes, CorvelWindowKit::TDialogButton::No,
                                         CorvelWindowKit::TDialogButton::Cancel})) {
    case IDYES:
        CloseWhenStopped = true;
        if (!ActionRunning)
            StartAction(TMachineAction::Stop);
        return;
    case IDNO:
        DestroyWindow(Window);
        return;
    default:
        return;
    }
}

bool TMainForm::QueryEndSession(TSessionEnd End)
{
    // Only a session ending with machines up needs time: saving them takes a while.
    if (SavesMachinesAt(End) &&
        (CorvelUtils::WindowText(Control(IdButtonStartStop)) != START_CAPTION || ActionRunning)) {
        SavingAtEnd = true;
        ShutdownBlockReasonCreate(Window, SAVING_AT_END_TEXT.c_str());
    }
    return true;
}

void TMainForm::EndSession(TSessionEnd End)
{
    if (End == TSessionEnd::CloseForUpdate) {
        // Closed for an update of the starter: the machines run on, nothing of theirs is saved
        // or stopped. The settings are written now, as Windows may end the program once this
        // returns, and the starter ends; Windows starts it again after the update.
        ConfigModuleShutDown();
        DestroyWindow(Window);
        return;
    }
    if (!SavingAtEnd)
        return;
    // Windows ends the programs once this returns: each running machine is saved first, and a
    // saved machine resumes where it was on the next Start.
    const TCommandOutcome Listed = RunVBoxManage(AppConfig.VBoxManagePath, LIST_RUNNING_ARGUMENTS);
    for (const wchar_t* Machine : {CorvelFacts::WORKSTATION_MACHINE, CorvelFacts::GATEWAY_MACHINE})
        if (!Listed.Started || Listed.ExitCode != 0 || CorvelUtils::ListsMachine(Listed.Output, Machine))
            RunVBoxManage(AppConfig.VBoxManagePath, CorvelUtils::SaveStateArguments(Machine));
    ShutdownBlockReasonDestroy(Window);
}

void TMainForm::ButtonAdvancedClick()
{
    if (!ProgramExists(AppConfig.VirtualBoxPath))
        ErrorForm->ReportMissingProgram(Window, L"VirtualBox");
    StartProgram(L"\"" + AppConfig.VirtualBoxPath + L"\"");
}

void TMainForm::OnCommand(int Id)
{
    try {
        if (Id == IdButtonStartStop)
            ButtonStartStopClick();
        else if (Id == IdButtonAdvanced)
            ButtonAdvancedClick();
    } catch (const std::exception& E) {
        // A program that exists but will not start: the press stops here, the caption stays.
        const std::wstring Text = CorvelUtils::Utf8ToWide(E.what());
        MessageBoxW(Window, Text.c_str(), L"" CORVEL_STARTER_TITLE, MB_OK | MB_ICONERROR);
    }
}

bool TMainForm::OnMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result)
{
    switch (Msg) {
    case WM_DESTROY:
        KillTimer(Window, POLL_TIMER);
        PostQuitMessage(0);
        Result = 0;
        return true;
    case WM_QUERYENDSESSION:
        Result = QueryEndSession(SessionEndOf(static_cast<std::uint32_t>(L))) ? TRUE : FALSE;
        return true;
    case WM_ENDSESSION:
        if (W)
            EndSession(SessionEndOf(static_cast<std::uint32_t>(L)));
        Result = 0;
        return true;
    case WM_TIMER:
        if (W != POLL_TIMER)
            return false;
        PollRunningMachines();
        Result = 0;
        return true;
    }
    return false;
}

} // namespace CorvelStarter
