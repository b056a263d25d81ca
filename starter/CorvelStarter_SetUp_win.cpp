/*
 * Finds out whether the user's VirtualBox lists the machines and, when the store can supply them,
 * offers a window that verifies the stored appliance and imports it. CheckSetUp gathers the facts
 * without a window; SetUpWhenNeeded acts on them on the window's thread and runs the form modally.
 * In the form a click starts SetUpBeside on a thread of its own, which reaches the controls only
 * by posting through Tell; Told then changes State on the window's thread. CancelAsked and Import
 * are the two members through which a Cancel reaches the running work.
 */
#include "CorvelStarter_SetUp_win.h"

#include "ApplianceRoom.h"
#include "ApplianceStore_win.h"
#include "Files_win.h"
#include "Text_win.h"
#include "CorvelStarter_Config.h"
#include "CorvelStarter_Main_win.h"
#include "ImportProgress.h"
#include "MachineList.h"
#include "PathText.h"
#include "Processes_win.h"
#include "ProductFacts.h"
#include "SetUpOffer.h"
#include "Sha256_win.h"
#include "VBoxManageCommands.h"
#include "TextConv.h"
#include "WinUi_win.h"

#include <commctrl.h>

#include <vector>

namespace CorvelStarter {

namespace {

// 4 << 20 is 4,194,304 bytes (4 MiB), the piece size handed to DigestOf.
constexpr std::size_t HASH_PIECE = 4u << 20;
const std::wstring STOP_REFUSED = L"The set-up could not be stopped; it goes on to its end.";

std::wstring SignedInUserName()
{
    // 256 characters is the longest Windows user name, plus one for the terminating null. When the
    // call fails, "you" keeps the texts built from the name readable.
    wchar_t Name[257] = {};
    DWORD Length = 257;
    return GetUserNameW(Name, &Length) ? std::wstring(Name) : std::wstring(L"you");
}

void SetText(HWND Control, const std::wstring& Text) { SetWindowTextW(Control, Text.c_str()); }

} // namespace

// Waits for a VBoxManage command, so it belongs off the window's thread. Without VBoxManage no
// command is run, and the result carries only the path and its defaults.
TSetUpCheck CheckSetUp(const std::wstring& VBoxManagePath)
{
    TSetUpCheck Check;
    Check.VBoxManage = VBoxManagePath;
    if (!ProgramExists(VBoxManagePath))
        return Check;
    const auto Record = CorvelUtils::ReadStoreRecord();
    const std::wstring ProgramFiles = CorvelUtils::ProgramFilesFolder();
    // Without a Program Files folder Store stays empty and Appliance below is a bare file name;
    // the Store.empty() test further down keeps that name from being looked up in the current
    // directory.
    Check.Store = ProgramFiles.empty() ? L"" : CorvelFacts::ApplianceStoreFolderIn(ProgramFiles);
    const std::wstring Appliance = Check.Store + CorvelFacts::APPLIANCE_FILE;
    const TCommandOutcome Listed = RunCommandHidden(CorvelUtils::ListVmsCommand(VBoxManagePath));
    // The machine list counts only when the command ran and exited with 0. The store counts only
    // when the record, the folder and the appliance file are there together.
    Check.Decision = DecideSetUp(Listed.Started && Listed.ExitCode == 0, Listed.Output,
                                 Record && !Check.Store.empty() && CorvelUtils::IsExistingFile(Appliance));
    return Check;
}

bool SetUpWhenNeeded(const TSetUpCheck& Check, HWND Owner)
{
    const TSetUpDecision& Decision = Check.Decision;
    // Only an Offer goes past this switch. The other kinds show at most a message box and return
    // true, so the starter carries on without a set-up.
    switch (Decision.Kind) {
    case TSetUpKind::None:
        return true;
    case TSetUpKind::OneMissing:
        MessageBoxW(Owner, OneMissingText(Decision).c_str(), SET_UP_WINDOW_CAPTION.c_str(), MB_OK | MB_ICONWARNING);
        return true;
    case TSetUpKind::NotHere:
        MessageBoxW(Owner, NotSetUpHereText(SignedInUserName()).c_str(), SET_UP_WINDOW_CAPTION.c_str(),
                    MB_OK | MB_ICONINFORMATION);
        return true;
    case TSetUpKind::Offer:
        break;
    }
    // The record again, as the offer stands on it; one gone meanwhile is no offer.
    const auto Record = CorvelUtils::ReadStoreRecord();
    if (!Record)
        return true;
    const std::wstring Store = Check.Store;
    const std::wstring Appliance = Store + CorvelFacts::APPLIANCE_FILE;

    TSetUpFacts Facts;
    Facts.UserName = SignedInUserName();
    Facts.VBoxManagePath = Check.VBoxManage;
    Facts.StoreFolder = Store;
    Facts.Record = *Record;
    try {
        CorvelUtils::TFileStream Ova(Appliance);
        // When the descriptor does not give the disks' size, or reading it throws, NeededBytes
        // stays empty and FormCreate makes no room check.
        if (const auto Disks = CorvelUtils::DisksNeedBytes(CorvelUtils::OvfDescriptor(Ova)))
            Facts.NeededBytes = *Disks + CorvelUtils::MACHINE_ROOM_MARGIN;
    } catch (const std::exception&) {
        // An unreadable copy is refused by the check, with its reason.
    }
    // From VirtualBox's own settings: VBoxManage's labels are in the person's language.
    const std::wstring Profile = CorvelUtils::ProfileFolder();
    if (!Profile.empty())
        Facts.MachineFolder = CorvelUtils::MachineFolderFromSettings(
            CorvelUtils::ReadVirtualBoxSettingsFile(
                CorvelUtils::VirtualBoxSettingsFile(CorvelUtils::EnvironmentVariable(L"VBOX_USER_HOME"), Profile)),
            Profile);
    // Without a machine folder there is no drive to ask about, so FreeBytes stays empty.
    if (!Facts.MachineFolder.empty())
        Facts.FreeBytes = CorvelUtils::FreeBytesAt(Facts.MachineFolder);

    // Static, so it is built once with these Facts and lives until the program ends: the set-up
    // thread and the calls it posts hold a pointer to the form.
    static TSetUpForm Form(std::move(Facts));
    Form.Create(Owner);
    return Form.ShowModal();
}

void TSetUpForm::FormCreate()
{
    Taskbar.Attach(Window, Control(IdProgressSetUp), 100);
    SetText(Control(IdLabelSetUpHeading), NotSetUpHeading(Facts.UserName));
    SetText(Control(IdLabelSetUpExplanation), SetUpExplanation(Facts.NeededBytes, Facts.MachineFolder));
    // A drive without room is named before anything is done.
    if (Facts.NeededBytes)
        if (const auto Problem = CorvelUtils::RoomProblem(*Facts.NeededBytes, Facts.FreeBytes, Facts.MachineFolder)) {
            SetText(Control(IdLabelSetUpStatus), *Problem);
            // State stays Offered here, so the disabled button is what keeps the set-up from being
            // started. Cancel still closes the window.
            EnableWindow(Control(IdButtonSetUp), FALSE);
        }
}

bool TSetUpForm::ShowModal()
{
    ShowWindow(Window, SW_SHOW);
    SetForegroundWindow(Window);
    // A disabled control cannot take the keyboard, so Cancel gets it when FormCreate found too
    // little room.
    SetFocus(Control(IsWindowEnabled(Control(IdButtonSetUp)) ? IdButtonSetUp : IdButtonSetUpCancel));
    RunModal();
    DestroyWindow(Window);
    // Finish stored the answer in this member before it ended the modal loop, so it outlives the
    // window.
    return SetUp;
}

void TSetUpForm::Tell(TEvent Event, int Percent, std::wstring Text)
{
    // The closure owns its copy of Text, as the caller's string may be gone by the time Told runs.
    PostToWindow(Window, [this, Event, Percent, Text = std::move(Text)] { Told(Event, Percent, Text); });
}

void TSetUpForm::Told(TEvent Event, int Percent, const std::wstring& Text)
{
    switch (Event) {
    case TEvent::Checked:
        return ShowProgress(CheckingStatus(Percent), Percent);
    case TEvent::Refused:
        // The plain words where the status was, what differs where the explanation was; the bar
        // empty, in its error state where the common controls draw one, as nothing was set up.
        SetText(Control(IdLabelSetUpExplanation), DETAILS_PREFIX + Text);
        Taskbar.Show(0);
        SendMessageW(Control(IdProgressSetUp), PBM_SETSTATE, PBST_ERROR, 0);
        // Refused allows no second try: Ended leaves the set-up button off and turns Cancel into
        // Close. A cancelled or failed attempt goes back to Offered instead, where the button
        // works again.
        return Ended(STORE_DAMAGED_TEXT, TState::Refused, true);
    case TEvent::CheckCancelled:
        Taskbar.Show(0);
        return Ended(CHECK_CANCELLED, TState::Offered);
    case TEvent::ImportBegun:
        State = TState::Importing;
        ShowProgress(ImportingStatus(-1), 0);
        // Cancel pressed as the check ended: now there is an import to stop.
        if (CancelAsked)
            StopImport();
        return;
    case TEvent::Imported:
        return ShowProgress(ImportingStatus(Percent), Percent);
    case TEvent::SetUp:
        return Finish(true);
    case TEvent::ImportCancelled:
        Taskbar.Show(0);
        return Ended(SET_UP_CANCELLED, TState::Offered);
    case TEvent::Failed:
        return Ended(Text, TState::Offered, true);
    }
}

void TSetUpForm::ShowProgress(const std::wstring& Status, int Percent)
{
    // Once VirtualBox was told to stop, its last percentages say nothing more; an import that
    // could not be told goes on, and so does what the window shows of it.
    if (Stop == TStop::Sent)
        return;
    Taskbar.Show(Percent);
    // The refusal is added to each new status, or the next percentage would wipe it from the
    // label.
    SetText(Control(IdLabelSetUpStatus), Stop == TStop::Refused ? Status + L"\r\n" + STOP_REFUSED : Status);
}

void TSetUpForm::Ended(const std::wstring& Status, TState Next, bool Failed)
{
    State = Next;
    // A refused copy or a failed import shows red on the taskbar button; a cancelled one nothing.
    if (Failed)
        Taskbar.ShowError();
    else
        Taskbar.Clear();
    SetText(Control(IdLabelSetUpStatus), Status);
    SetText(Control(IdButtonSetUpCancel), Next == TState::Refused ? CLOSE_CAPTION : CANCEL_CAPTION);
    EnableWindow(Control(IdButtonSetUp), Next == TState::Offered);
    // StopImport may have disabled Cancel; every ending that keeps the window open has to give it
    // back.
    EnableWindow(Control(IdButtonSetUpCancel), TRUE);
    SetFocus(Control(Next == TState::Offered ? IdButtonSetUp : IdButtonSetUpCancel));
}

void TSetUpForm::Finish(bool WasSetUp)
{
    SetUp = WasSetUp;
    EndModal();
}

// Empty means either that the copy matches or that the check was cancelled, so the caller must
// look at CancelAsked before it goes on to the import.
std::wstring TSetUpForm::CheckStoredAppliance()
{
    try {
        CorvelUtils::TFileStream Ova(Facts.StoreFolder + CorvelFacts::APPLIANCE_FILE);
        const auto Size = static_cast<std::uint64_t>(Ova.Size());
        // A wrong size already settles it, which spares hashing the whole file.
        if (Size != Facts.Record.Size)
            return CorvelUtils::StoredApplianceProblem(Facts.Record.Size, Facts.Record.Sha256, Size, "");
        // The first callback sends percentages to the window; the second is how a press of Cancel
        // reaches the running hash.
        const auto Digest = CorvelUtils::DigestOf(
            Ova, Size, HASH_PIECE, [this](int Percent) { Tell(TEvent::Checked, Percent); },
            [this] { return CancelAsked.load(); });
        if (Digest.Stopped)
            return L"";
        return CorvelUtils::StoredApplianceProblem(Facts.Record.Size, Facts.Record.Sha256, Digest.Read, Digest.Sha256);
    } catch (const std::exception& E) {
        return L"The stored appliance could not be read: " + CorvelUtils::Utf8ToWide(E.what());
    }
}

void TSetUpForm::ButtonSetUpClick()
{
    // A command that arrives during the check or the import is ignored; it would otherwise start a
    // second thread on the same Import.
    if (State != TState::Offered)
        return;
    // Both are left over from the previous attempt. They must be cleared before the thread starts,
    // or a retry after Cancel would stop at once.
    CancelAsked = false;
    Stop = TStop::None;
    State = TState::Checking;
    EnableWindow(Control(IdButtonSetUp), FALSE);
    SetFocus(Control(IdButtonSetUpCancel));
    ShowProgress(CheckingStatus(-1), 0);
    // The click returns at once, however it came (the mouse, a key, a message sent by a tool);
    // the check and the import tell the window how they go, and how they end.
    if (!CorvelUtils::RunDetached([this] { SetUpBeside(); }))
        Ended(CorvelUtils::DescribeWin32Failure("CreateThread", GetLastError(), L"The set-up could not be started."),
              TState::Offered, true);
}

// Each path through here sends exactly one closing event (Refused, CheckCancelled, SetUp,
// ImportCancelled or Failed). Without it the window would stay in Checking or Importing, where
// Cancel does not close it.
void TSetUpForm::SetUpBeside()
{
    if (const std::wstring Problem = CheckStoredAppliance(); !Problem.empty())
        return Tell(TEvent::Refused, 0, Problem);
    if (CancelAsked)
        return Tell(TEvent::CheckCancelled);

    // A Cancel pressed after the test above but before this event arrives only sets CancelAsked;
    // Told sees it and calls StopImport.
    Tell(TEvent::ImportBegun);
    CorvelUtils::TStringList Output;
    std::uint32_t ExitCode = 1;
    CorvelUtils::TImportProgress Progress;
    bool Imported = false;
    try {
        Imported = Import.Run(
            CorvelUtils::ImportCommand(Facts.VBoxManagePath, Facts.StoreFolder + CorvelFacts::APPLIANCE_FILE), Output,
            ExitCode, [&](std::string_view Bytes) {
                // Progress stays on this thread; only its percentage is posted, and only when Feed
                // returns true.
                if (Progress.Feed(Bytes))
                    Tell(TEvent::Imported, Progress.Percent());
            });
    } catch (const std::exception& E) {
        return Tell(TEvent::Failed, 0, L"VBoxManage could not be started: " + CorvelUtils::Utf8ToWide(E.what()));
    }
    // Tested before CancelAsked: an import that completed in spite of a Cancel still counts as set
    // up.
    if (Imported)
        return Tell(TEvent::SetUp);
    // Both are needed: when the stop was refused and the import then fails by itself, the user
    // gets the failure with its reason.
    if (CancelAsked && Import.WasBroken())
        return Tell(TEvent::ImportCancelled);
    const std::wstring Reason = ImportFailureReason(CorvelUtils::JoinedLines(Output));
    Tell(TEvent::Failed, 0, L"VirtualBox could not set up the machines" + (Reason.empty() ? L"." : L": " + Reason));
}

void TSetUpForm::ButtonCancelClick()
{
    switch (State) {
    case TState::Offered:
    case TState::Refused:
        Finish(false);
        return;
    case TState::Checking:
        // Only the flag is set. The window stays open until the thread answers with its next
        // event, as the thread still uses the form.
        CancelAsked = true;
        return;
    case TState::Importing:
        if (!CancelAsked) {
            CancelAsked = true;
            StopImport();
        }
        return;
    }
}

void TSetUpForm::StopImport()
{
    EnableWindow(Control(IdButtonSetUpCancel), FALSE);
    // Called on the window's thread while Import.Run waits on the other. Cancel is disabled first
    // and CancelAsked is already set, so Break is asked once per import.
    Stop = Import.Break() ? TStop::Sent : TStop::Refused;
    SetText(Control(IdLabelSetUpStatus),
            Stop == TStop::Sent ? L"Cancelling: VirtualBox removes what it has begun..." : STOP_REFUSED);
}

void TSetUpForm::OnCommand(int Id)
{
    // Esc and the close box are Cancel: a running import is stopped, not left behind.
    if (Id == IdButtonSetUp)
        ButtonSetUpClick();
    else if (Id == IdButtonSetUpCancel || Id == IDCANCEL)
        ButtonCancelClick();
}

bool TSetUpForm::OnMessage(UINT Msg, WPARAM, LPARAM, LRESULT& Result)
{
    // Windows announces the taskbar button with a message of its own, and progress can be drawn on
    // the button only once it exists.
    if (Taskbar.ButtonCreated(Msg)) {
        Result = 0;
        return true;
    }
    return false;
}

} // namespace CorvelStarter
