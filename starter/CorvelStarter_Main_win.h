#pragma once
// TMainForm: the big start/stop button and the button that opens the VirtualBox manager.
#include "CorvelStarter_SetUp_win.h"
#include "MachineControl.h"
#include "StarterLayout.h"
#include "TableWindow_win.h"

#include <optional>
#include <string>

namespace CorvelStarter {

class TMainForm final : public CorvelWindowKit::TTableWindow {
public:
    TMainForm() : TTableWindow(MainFormLayout()) {}

protected:
    void FormCreate() override;
    void OnCommand(int Id) override;
    // The close box ends the starter, asking first while Corvel runs; Esc in its window does
    // nothing.
    void OnClose() override;
    bool OnMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

private:
    void ButtonStartStopClick();
    void StartAction(TMachineAction Action);
    // Windows ends the session: the running machines are saved, not lost, before the starter ends.
    bool QueryEndSession(TSessionEnd End);
    void EndSession(TSessionEnd End);
    void ButtonAdvancedClick();
    // Asks VBoxManage which machines run, off the window's thread; the answer sets the caption.
    void PollRunningMachines();
    void ActionDone(const TActionResult& Result, TMachineAction Action);
    // StateText, when the poll asked for it: what the window says of machines not running.
    void PollAnswered(unsigned Generation, const std::wstring& Caption, const std::optional<std::wstring>& StateText);
    void ShowStateText(const std::wstring& Text);
    // The big button's caption, in a smaller font when the large one would cut it
    // ("Corvel is stopping..." at a large text size).
    void SetBigCaption(const std::wstring& Caption);
    // VirtualBox's first answers at start-up: the set-up offer first, then the machines' state.
    void SetUpChecked(const TSetUpCheck& Check);
    // The big button takes Caption and is pressed again: the keyboard goes to it when it has none.
    void ButtonReady(const std::wstring& Caption);
    // After a start: whether VirtualBox runs the workstation through Windows' hypervisor.
    void LookForSlowMode();

    bool ActionRunning = false;
    bool Checking = true; // until VirtualBox has first said how Corvel is
    bool PollRunning = false;
    bool CloseWhenStopped = false;
    bool SavingAtEnd = false;
    // A poll asked before an action began says nothing about the machines after it.
    unsigned Generation = 0;
    // The caption the last poll gave: the machines' states are asked for when Corvel is found
    // not running after it ran (or at the first poll), not at every poll.
    std::wstring PolledCaption;
    std::wstring SlowModeText; // shown under the button while Corvel runs in VirtualBox's slower mode
};

extern TMainForm* MainForm;

// Starts a program and returns at once: no waiting, no captured output, its own console
// window if it is a console program. Raises EProcessError naming the command line and the
// system's error code when the system refuses.
void StartProgram(const std::wstring& CommandLine);

// Runs a command line hidden and waits for it, off any window (a thread of its own may call it):
// its exit code and output, or why it could not be started.
TCommandOutcome RunCommandHidden(const std::wstring& CommandLine);

// True when Path names an existing file; a link counts as what it points to.
bool ProgramExists(const std::wstring& Path);

} // namespace CorvelStarter
