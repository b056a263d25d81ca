/*
 * Runs the removal engine either straight through, with the outcome as exit code, or behind a
 * window. In the window, Remove starts a detached thread that runs the engine; its steps and its
 * end are posted back, so controls and the Running and Done flags change on the window's thread.
 * Ended settles the exit code and turns Cancel into Close. Destroying the window then ends the
 * message loop, and RunRemovalWindow returns the code.
 */
#include "Removal_win.h"

#include "ApplianceRoom.h"
#include "Text_win.h"
#include "MachineHost_win.h"
#include "RemovalLayout.h"
#include "MachineList.h"
#include "ProductFacts.h"
#include "SystemDll_win.h"
#include "Removal.h"
#include "TableWindow_win.h"
#include "TaskbarProgress_win.h"
#include "MessageDlg_win.h"
#include "Win32Handle_win.h"
#include "WinUi_win.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <optional>

namespace CorvelInstaller {

int RunQuietRemoval(const TInstallerOptions& Options, const TStartUpSession& Session, TLogSink& Log)
{
    TMachineHostWin Host(
        Log, [&](int Step, const std::wstring& Status) { Log.Add(RemovalStatusLine(Step, Status)); }, [] {});
    Host.WorkIn(Session.UnpackPath());
    TRemovalEngine Removal(Host, {.DeleteMachines = Options.DeleteMachines, .Unattended = true}, Session.UnpackPath());
    const bool Removed = Removal.Run();
    // RestartPending and MetAnotherInstallation are read after Run, since they tell what that run
    // met.
    return UnattendedExitCode(Removed, Removal.RestartPending(), Removal.MetAnotherInstallation());
}

namespace {

// The bytes below Folder, links not followed; 0 when it does not exist.
std::uint64_t FolderBytes(const std::wstring& Folder)
{
    // Adds up file lengths depth first. A subfolder that cannot be listed adds 0, so the total may
    // be too low but the walk goes on.
    std::uint64_t Total = 0;
    WIN32_FIND_DATAW Found;
    const CorvelUtils::TFindHandle Find(FindFirstFileW((Folder + L"\\*").c_str(), &Found));
    if (!Find)
        return 0;
    // FindFirstFileW has already filled Found with the first entry, so the test comes after the
    // body.
    do {
        const std::wstring Name = Found.cFileName;
        // Following "." or ".." would recurse without end, and a junction or symbolic link could
        // lead outside the folder or back into it.
        if (Name == L"." || Name == L".." || (Found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            continue;
        // A file's length comes in two 32-bit halves: high 3 and low 0 make 3 * 4 GiB = 12 GiB.
        // The high half is widened before the shift, which would be undefined on 32 bits.
        if (Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            Total += FolderBytes(Folder + L"\\" + Name);
        else
            Total += (static_cast<std::uint64_t>(Found.nFileSizeHigh) << 32) | Found.nFileSizeLow;
    } while (FindNextFileW(Find.Get(), &Found));
    return Total;
}

// Goes one way, from waiting through Running to Done. A failed removal also ends in Done, so
// another try needs a new start of the program.
class TRemovalForm final : public CorvelWindowKit::TTableWindow {
public:
    TRemovalForm(const TStartUpSession& Session, TLogSink& Log, std::wstring LogFilePath)
        : TTableWindow(RemovalFormLayout()), Session(Session), Log(Log), LogFilePath(std::move(LogFilePath)),
          Host(
              Log, [this](int Step, const std::wstring& Status) { StepReached(Step, Status); }, [] {})
    {
        Host.WorkIn(Session.UnpackPath());
    }
    // Closed before Remove was pressed: cancelled by the person.
    int ExitCode = EXIT_USER_CANCELLED_CODE;

protected:
    void FormCreate() override
    {
        Taskbar.Attach(Window, Control(IdProgressRemoval), REMOVAL_STEPS);
        CorvelUtils::MakeLiveRegion(Control(IdLabelRemovalStatus));
        // The machines' size as their user's VirtualBox keeps them, in its machine folder.
        const std::wstring VBoxManage = TrustedVBoxManage(Host);
        std::uint64_t Bytes = 0;
        // Without VBoxManage or a desktop shell there is no user's folder to measure: Bytes stays
        // 0 and the caption names no size.
        if (!VBoxManage.empty() && Host.DesktopFacts().ShellFound) {
            try {
                // Read as the user whose folder it is, never with the removal's own token.
                const std::wstring Folder = UsersMachineFolder(Host);
                if (!Folder.empty())
                    Host.AsDesktopUser([&] {
                        // A machine whose folder is missing adds 0, so one machine alone still
                        // gives a size.
                        for (const wchar_t* Machine : {CorvelFacts::GATEWAY_MACHINE, CorvelFacts::WORKSTATION_MACHINE})
                            Bytes += FolderBytes(Folder + L"\\" + Machine);
                    });
            } catch (const std::exception&) {
                // The size stays unknown; the box says nothing of it.
            }
        }
        SetWindowTextW(Control(IdCheckBoxDeleteMachines),
                       DeleteMachinesCaption(Bytes ? CorvelUtils::SizeText(Bytes) : L"").c_str());
    }

    void OnCommand(int Id) override
    {
        if (Id == IdButtonRemove) {
            if (!Running && !Done)
                Remove();
        } else if (Id == IdButtonRemovalCancel || Id == IDCANCEL) {
            // Nothing stops a removal half-way.
            if (!Running)
                DestroyWindow(Window);
        }
    }

    int DefaultButton() const override
    {
        // While the removal runs, no button is the default; afterwards Remove is hidden and Close
        // takes its place.
        if (Running)
            return 0;
        return Done ? IdButtonRemovalCancel : IdButtonRemove;
    }

    bool OnMessage(UINT Msg, WPARAM, LPARAM, LRESULT& Result) override
    {
        if (Taskbar.ButtonCreated(Msg)) {
            Result = 0;
            return true;
        }
        if (Msg == WM_DESTROY) {
            PostQuitMessage(ExitCode);
            Result = 0;
            return true;
        }
        return false;
    }

private:
    // On the removal's own thread: the log at once, the window on its thread.
    void StepReached(int Step, const std::wstring& Status)
    {
        Log.Add(RemovalStatusLine(Step, Status));
        // Step and Status are captured by value, because the posted call may run after StepReached
        // has returned.
        PostToWindow(Window, [this, Step, Status] { ShowStep(Step, Status); });
    }

    void ShowStep(int Step, const std::wstring& Status)
    {
        // A step outside the progress range marks an error on the taskbar; its status line is
        // shown all the same.
        if (IsProgressStep(Step, REMOVAL_STEPS))
            Taskbar.Show(Step);
        else
            Taskbar.ShowError();
        CorvelUtils::SetLiveText(Control(IdLabelRemovalStatus), RemovalStatusLine(Step, Status));
        LayoutControls(); // a status that wraps takes the lines it needs
    }

    void Remove()
    {
        // Set before the thread starts, so that neither a second Remove nor Cancel gets through
        // while the thread uses this form.
        Running = true;
        for (int Id : {IdButtonRemove, IdButtonRemovalCancel, IdCheckBoxDeleteMachines})
            EnableWindow(Control(Id), FALSE);
        // The box is read once, here on the window's thread; the worker gets a copy of the
        // choices.
        TRemovalChoices Choices{.DeleteMachines = Controls.IsChecked(IdCheckBoxDeleteMachines)};
        // A running machine is turned off only on the person's yes.
        Choices.TurnOffRunning = [Target = Window](const std::wstring& Machine) {
            // Yes deletes the machine with its disks: Enter answers No.
            return CorvelWindowKit::AskYesNoFromWork(Target, L"Remove Corvel", TurnOffToDeleteQuestion(Machine),
                                                     CorvelWindowKit::TDialogButton::No);
        };
        // The removal runs beside the window, which stays responsive and shows each step.
        const bool Started = CorvelUtils::RunDetached([this, Choices] {
            // COM is set up for each thread, so the worker needs its own. Only a successful call,
            // S_FALSE included, is balanced by CoUninitialize.
            const bool Com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
            // Declared outside the try block, so that they outlive the engine: if Run throws,
            // Removed stays false and the window reports a failure.
            bool Removed = false, Restart = false, Busy = false;
            std::vector<std::wstring> Deleted, Kept;
            try {
                // The engine lives inside the try block and is therefore gone before
                // CoUninitialize.
                TRemovalEngine Removal(Host, Choices, Session.UnpackPath());
                Removed = Removal.Run();
                Restart = Removal.RestartPending();
                Busy = Removal.MetAnotherInstallation();
                Deleted = Removal.DeletedMachines();
                Kept = Removal.KeptMachines();
            } catch (const std::exception& E) {
                Log.Add(L"Error : " + CorvelUtils::Utf8ToWide(E.what()));
            }
            if (Com)
                CoUninitialize();
            PostToWindow(Window, [this, Removed, Busy, Text = RemovedText(Restart, Deleted, Kept, LogFilePath)] {
                Ended(Removed, Text, Busy);
            });
        });
        // No thread means no posted end: Ended is called directly, or the buttons would stay
        // disabled and the window could not be closed.
        if (!Started) {
            Log.Add(L"Error : " + CorvelUtils::DescribeWin32Failure("CreateThread", GetLastError(),
                                                                    L"The removal could not be started."));
            Ended(false, L"");
        }
    }

    // Text: the last line of a removal that completed. Busy: Windows Installer was busy with
    // another installation, so a deployment tool may run the removal again later.
    void Ended(bool Removed, const std::wstring& Text, bool Busy = false)
    {
        Running = false;
        Done = true;
        // A pending restart does not change the code here; it goes into the closing text through
        // RemovedText.
        ExitCode = Removed ? EXIT_SUCCESS_CODE : UnattendedExitCode(false, false, Busy);
        if (Removed) {
            Taskbar.Clear();
            CorvelUtils::SetLiveText(Control(IdLabelRemovalStatus), Text);
        } else {
            Taskbar.ShowError();
            // Hides the parameter Text, which is used only after a complete removal.
            const std::wstring Text = L"Corvel could not be removed completely. The log says what is left; run the "
                                      L"removal again to finish it:\r\n" +
                                      LogFilePath;
            CorvelUtils::SetLiveText(Control(IdLabelRemovalStatus), Text);
        }
        ShowWindow(Control(IdButtonRemove), SW_HIDE);
        const HWND Close = Control(IdButtonRemovalCancel);
        SetWindowTextW(Close, L"Close");
        // Draws the button as the default, matching DefaultButton, which names it now that Done is
        // set.
        SendMessageW(Close, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
        // Must come before SetFocus, as a disabled window cannot take the keyboard.
        EnableWindow(Close, TRUE);
        // Measured again: the last lines, with the log's place, are shown whole.
        LayoutControls();
        SetFocus(Close);
    }

    // Session and Log belong to the caller and must outlive the form's use of them.
    const TStartUpSession& Session;
    TLogSink& Log;
    const std::wstring LogFilePath;
    TMachineHostWin Host;
    CorvelWindowKit::TTaskbarProgress Taskbar;
    bool Running = false, Done = false;
};

} // namespace

int RunRemovalWindow(int ShowCommand, const TStartUpSession& Session, TLogSink& Log, const std::wstring& LogFilePath)
{
    INITCOMMONCONTROLSEX Init{sizeof(Init), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
    // The progress bar's window class must be registered before Create makes the controls.
    CorvelUtils::SystemFunction<decltype(&InitCommonControlsEx)>(L"comctl32.dll", "InitCommonControlsEx")(&Init);
    // Static, so the form is built once and outlives this call; the detached work holds a pointer
    // to it.
    static TRemovalForm Form(Session, Log, LogFilePath);
    Form.Create(nullptr);
    ShowWindow(Form.Handle(), ShowCommand);
    SetFocus(Form.Control(IdButtonRemove));
    CorvelWindowKit::TWindow::RunMessageLoop();
    // Still the cancelled code if the window was closed before Remove was pressed.
    return Form.ExitCode;
}

} // namespace CorvelInstaller
