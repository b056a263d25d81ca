#pragma once
// TSetUpForm: sets Corvel's machines up for the user from the appliance the installer stored,
// when neither machine is registered in the user's VirtualBox. It checks the stored copy against
// the installer's record, then imports it as the user, with the import's progress and a Cancel
// that stops VBoxManage the way it expects (VirtualBox then removes what it began).
#include "ApplianceStore.h"
#include "Processes_win.h"
#include "SetUpOffer.h"
#include "StarterLayout.h"
#include "TableWindow_win.h"
#include "TaskbarProgress_win.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

namespace CorvelStarter {

struct TSetUpFacts {
    std::wstring UserName;
    std::wstring VBoxManagePath;
    std::wstring StoreFolder; // ends with a delimiter; holds corvel.ova
    CorvelFacts::TStoreRecord Record;
    std::optional<std::uint64_t> NeededBytes; // the disks and the margin, when the appliance says
    std::wstring MachineFolder;               // empty when VirtualBox did not name it
    std::optional<std::uint64_t> FreeBytes;   // of the machine folder's drive
};

class TSetUpForm final : public CorvelWindowKit::TTableWindow {
public:
    explicit TSetUpForm(TSetUpFacts Facts) : TTableWindow(SetUpFormLayout()), Facts(std::move(Facts)) {}

    // Shows the window and runs it until it closes; true when the machines were set up.
    bool ShowModal();

protected:
    void FormCreate() override;
    void OnCommand(int Id) override;
    bool OnMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

private:
    enum class TState { Offered, Checking, Importing, Refused };
    // Whether VirtualBox was told to stop the import.
    enum class TStop { None, Sent, Refused };
    void ButtonSetUpClick();
    void ButtonCancelClick();
    void StopImport();
    // What the check and the import tell the window from their thread.
    enum class TEvent { Checked, Refused, CheckCancelled, ImportBegun, Imported, SetUp, ImportCancelled, Failed };
    // The check and the import, on a thread of their own: they tell the window through Tell.
    void SetUpBeside();
    // The stored copy against the record; the problem, or empty.
    std::wstring CheckStoredAppliance();
    // From the set-up's thread: Told runs on the window's.
    void Tell(TEvent Event, int Percent = 0, std::wstring Text = L"");
    void Told(TEvent Event, int Percent, const std::wstring& Text);
    void ShowProgress(const std::wstring& Status, int Percent);
    void Ended(const std::wstring& Status, TState Next, bool Failed = false);
    void Finish(bool WasSetUp);

    TSetUpFacts Facts;
    TState State = TState::Offered;
    std::atomic<bool> CancelAsked = false;
    TStop Stop = TStop::None;
    bool SetUp = false;
    CorvelUtils::TBreakableRun Import;
    CorvelWindowKit::TTaskbarProgress Taskbar;
};

// What the starter learns at start-up of whether Corvel is set up for its user: VirtualBox's
// machine list and the store. Asked beside the window (VirtualBox's service may take seconds to
// answer after sign-in).
struct TSetUpCheck {
    TSetUpDecision Decision;
    std::wstring Store; // the store's folder, with its delimiter; empty without Program Files
    std::wstring VBoxManage;
};
TSetUpCheck CheckSetUp(const std::wstring& VBoxManagePath);

// On the window's thread, with the check's answer: sets Corvel up for the user first when the
// installer left that to the starter (the machines are not the user's yet and the store holds an
// appliance), or says what is missing when only one machine is. False when the user closed the
// set-up window instead: the starter then ends.
bool SetUpWhenNeeded(const TSetUpCheck& Check, HWND Owner);

} // namespace CorvelStarter
