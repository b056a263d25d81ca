// The starter's machine control without Windows: which commands run for each outcome, what a
// failure says, and the caption VirtualBox's running list gives.
#include "AltKeys.h"
#include "MachineControl.h"
#include "SetUpOffer.h"
#include "StarterLayout.h"
#include "TextConv.h"

#include <gtest/gtest.h>

#include <optional>

#include <map>

using namespace CorvelStarter;

namespace {

// The cause stands in the first line, while the second ends in the general E_FAIL. A reader of
// codes must therefore pick VERR_VMX_MSR_ALL_VMX_DISABLED and not be led by the last code in the
// text; E_FAIL alone counts as TStartTrouble::Other in the advice test below.
const std::wstring VTX = L"VBoxManage: error: VT-x is disabled in the BIOS for all CPU modes "
                         L"(VERR_VMX_MSR_ALL_VMX_DISABLED)\r\nVBoxManage: error: Details: code E_FAIL (0x80004005)\r\n";
// The text names the gateway even where a case gives it as the workstation's answer. What counts
// there is the error code and which machine was being started, not the name quoted in the message.
const std::wstring LOCKED =
    L"VBoxManage: error: The machine 'Corvel-Gateway-Xfce' is already locked by a session (or "
    L"being locked or unlocked)\r\nVBoxManage: error: Details: code VBOX_E_INVALID_OBJECT_STATE\r\n";
// Carries no error code at all, so a start that fails with it must be reported without a look at
// the running list.
const std::wstring NOT_RUNNING = L"VBoxManage: error: Machine 'Corvel-Workstation-Xfce' is not currently running\r\n";

// Plays VBoxManage for RunAction: it looks up the whole argument string, leading space included,
// and keeps every call in order. A case needs to list only the commands that fail or whose output
// matters.
struct TScript {
    std::map<std::wstring, TCommandOutcome> Outcomes; // by arguments; others succeed
    std::vector<std::wstring> Ran;
    TCommandOutcome operator()(const std::wstring& Arguments)
    {
        // Recorded before the lookup, so a command that fails is in Ran as well; the cases count
        // on that to show where an action stopped.
        Ran.push_back(Arguments);
        const auto It = Outcomes.find(Arguments);
        // A default TCommandOutcome has to mean success: the case "both start" gives no outcomes
        // and expects Done.
        return It == Outcomes.end() ? TCommandOutcome{} : It->second;
    }
};

} // namespace

TEST(MachineControl, CommandsInOrderWorkstationFirst)
{
    // The order in the vector is the order of the calls, and the leading space is part of each
    // string, which TScript and TGuests compare whole.
    EXPECT_EQ(ActionArguments(TMachineAction::Start),
              (std::vector<std::wstring>{L" startvm Corvel-Workstation-Xfce", L" startvm Corvel-Gateway-Xfce"}));
    EXPECT_EQ(ActionArguments(TMachineAction::Stop),
              (std::vector<std::wstring>{L" controlvm Corvel-Workstation-Xfce acpipowerbutton",
                                         L" controlvm Corvel-Gateway-Xfce acpipowerbutton"}));
}

TEST(MachineControl, OutcomesOfAnAction)
{
    const std::wstring WS = L" startvm Corvel-Workstation-Xfce", GW = L" startvm Corvel-Gateway-Xfce";
    const std::wstring WSOff = L" controlvm Corvel-Workstation-Xfce poweroff";
    const std::wstring GWOff = L" controlvm Corvel-Gateway-Xfce poweroff";
    const std::wstring LIST = LIST_RUNNING_ARGUMENTS;
    // Outcomes holds just the exceptions to success. Ran is compared as a whole, so an extra,
    // missing or misplaced command fails the case; MessageHolds lists fragments, so wording around
    // them may change.
    struct TCase {
        const char* Name;
        TMachineAction Action;
        std::map<std::wstring, TCommandOutcome> Outcomes;
        bool Done;
        std::vector<std::wstring> Ran;
        std::vector<std::wstring> MessageHolds;
    };
    // A failed start ends the action: where the workstation fails, no startvm for the gateway may
    // follow. Two kinds of failure lead to more commands: the memory code asks showvminfo for both
    // machines, 2048 + 512 = 2560 MB, which the message gives as 2.5 GB; the invalid-state code
    // asks for the running list, and the start counts as done only if that list shows the very
    // machine that was refused.
    const TCase Cases[] = {
        {"both start", TMachineAction::Start, {}, true, {WS, GW}, {}},
        {"the workstation lacks VT-x: the gateway is not started",
         TMachineAction::Start,
         {{WS, {true, 1, VTX}}},
         false,
         {WS},
         {L"Corvel could not be started.", L"VT-x is disabled in the BIOS", L"Details: code E_FAIL",
          L"switched off in this PC's firmware"}},
        {"not memory enough: the machines' settings say how much they need",
         TMachineAction::Start,
         {{WS, {true, 1, L"VBoxManage: error: VERR_NO_MEMORY\r\n"}},
          {L" showvminfo Corvel-Workstation-Xfce --machinereadable", {true, 0, L"memory=2048\r\n"}},
          {L" showvminfo Corvel-Gateway-Xfce --machinereadable", {true, 0, L"memory=512\r\n"}}},
         false,
         {WS, L" showvminfo Corvel-Workstation-Xfce --machinereadable",
          L" showvminfo Corvel-Gateway-Xfce --machinereadable"},
         {L"Corvel's machines need 2.5 GB."}},
        {"the gateway fails without a virtualization cause",
         TMachineAction::Start,
         {{GW, {true, 1, L"VBoxManage: error: Could not find a registered machine named 'Corvel-Gateway-Xfce'\r\n"}}},
         false,
         {WS, GW},
         {L"Could not find a registered machine"}},
        {"VBoxManage cannot be started",
         TMachineAction::Start,
         {{WS, {false, 0, L"Failed to execute \"VBoxManage\": error 5: Access is denied."}}},
         false,
         {WS},
         {L"Corvel could not be started.", L"Access is denied"}},
        // Started outside the starter between two polls: counted as started once the list shows it.
        {"the gateway turned up running: started",
         TMachineAction::Start,
         {{GW, {true, 1, LOCKED}}, {LIST, {true, 0, L"\"Corvel-Gateway-Xfce\" {1}\r\n"}}},
         true,
         {WS, GW, LIST},
         {}},
        {"locked, but not in the running list: a failure",
         TMachineAction::Start,
         {{WS, {true, 1, LOCKED}}, {LIST, {true, 0, L"\"Corvel-Gateway-Xfce\" {1}\r\n"}}},
         false,
         {WS, LIST},
         {L"Corvel could not be started.", L"already locked by a session"}},
        {"refused in German: the code tells, the list confirms",
         TMachineAction::Start,
         {{GW,
           {true, 1,
            L"VBoxManage: Fehler: Die Maschine 'Corvel-Gateway-Xfce' ist bereits durch eine Sitzung gesperrt\r\n"
            L"VBoxManage: Fehler: Details: code VBOX_E_INVALID_OBJECT_STATE (0x80bb0007)\r\n"}},
          {LIST, {true, 0, L"\"Corvel-Gateway-Xfce\" {1}\r\n"}}},
         true,
         {WS, GW, LIST},
         {}},
        {"another failure does not look at the list",
         TMachineAction::Start,
         {{WS, {true, 1, NOT_RUNNING}}},
         false,
         {WS},
         {L"Corvel could not be started."}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // A fresh script for each case, so that Ran starts empty.
        TScript Script{C.Outcomes, {}};
        // Passed by reference so that the calls land in this Script; a copied functor would fill
        // its own Ran and leave the one checked below empty.
        const TActionResult R = RunAction(C.Action, std::ref(Script));
        EXPECT_EQ(R.Done, C.Done);
        EXPECT_EQ(Script.Ran, C.Ran);
        // The narrowing copy is for the failure output only and suits these fragments because they
        // are plain ASCII; the advice test has other scripts in its texts and uses WideToUtf8.
        for (const auto& Part : C.MessageHolds)
            EXPECT_NE(R.Message.find(Part), std::wstring::npos) << std::string(Part.begin(), Part.end());
        // Success has nothing to say, even when a command was refused on the way and the running
        // list settled it.
        if (C.Done) {
            EXPECT_EQ(R.Message, L"");
        }
    }
}

// Advice follows VirtualBox's error code, wherever in the message it stands and in whatever
// language the words are; VirtualBox's own message stays below it; any other code: the message
// alone.
TEST(MachineControl, AdviceFromTheErrorCode)
{
    // A whole phrase of the advice, not the bare word: the last case has "Hyper-V" in VirtualBox's
    // own output, which the message repeats, so only this longer phrase shows whether advice was
    // given.
    const std::wstring HyperV = L"choose \"Disable Hyper-V\"";
    // VirtualBox's texts here say "BIOS" alone, so this spelling can come only from the starter's
    // advice.
    const std::wstring Firmware = L"UEFI/BIOS";
    // Holds and Lacks are checked against the complete message, advice and VirtualBox's text
    // together. A fragment in Lacks must therefore not occur in the case's own Output.
    struct TCase {
        const char* Name;
        std::wstring Output;
        TStartTrouble Trouble;
        std::vector<std::wstring> Holds, Lacks;
    };
    // The outputs vary where the code stands and what surrounds it: in brackets, after "code",
    // with a number behind it, or alone. The case without VT-x carries two codes, and the pair
    // must give NoVirtualization, not HeldByHypervisor, since turning Hyper-V off would not help a
    // processor that lacks the feature.
    const TCase Cases[] = {
        {"VT-x off in the firmware",
         VTX,
         TStartTrouble::FirmwareOff,
         {L"switched off in this PC's firmware", L"Intel Virtualization Technology, VT-x", L"SVM Mode, AMD-V",
          L"VBoxManage says:\r\nVBoxManage: error: VT-x is disabled in the BIOS"},
         {L"Hyper-V"}},
        {"AMD-V off, said in German",
         L"VBoxManage: Fehler: AMD-V ist im BIOS deaktiviert (VERR_SVM_DISABLED)\r\n",
         TStartTrouble::FirmwareOff,
         {L"switched off in this PC's firmware", L"AMD-V ist im BIOS deaktiviert"},
         {L"Hyper-V"}},
        {"no VT-x in the processor, and no Windows hypervisor to fall back on",
         L"VT-x is not available (VERR_VMX_NO_VMX)\r\nNEM: VERR_NEM_NOT_AVAILABLE\r\n",
         TStartTrouble::NoVirtualization,
         {L"no hardware virtualization (VT-x or AMD-V) in this PC's processor", Firmware},
         {L"Hyper-V"}},
        {"held by Windows' hypervisor",
         L"Call to NEMR0InitVMPart2 failed: VERR_NEM_INIT_FAILED (-7808)",
         TStartTrouble::HeldByHypervisor,
         {HyperV, L"restart the PC"},
         {}},
        {"held by another hypervisor", L"VERR_VMX_IN_VMX_ROOT_MODE", TStartTrouble::HeldByHypervisor, {HyperV}, {}},
        {"the driver, said in Japanese",
         L"VBoxManage: \u30a8\u30e9\u30fc: \u30ab\u30fc\u30cd\u30eb\u30c9\u30e9\u30a4\u30d0\u30fc\u304c\u30a4"
         L"\u30f3\u30b9\u30c8\u30fc\u30eb\u3055\u308c\u3066\u3044\u307e\u305b\u3093 (VERR_VM_DRIVER_NOT_INSTALLED)",
         TStartTrouble::DriverMissing,
         {L"repair VirtualBox", L"VERR_VM_DRIVER_NOT_INSTALLED"},
         {L"Hyper-V"}},
        {"an Arm PC",
         L"Details: code VBOX_E_PLATFORM_ARCH_NOT_SUPPORTED (0x80bb0012)",
         TStartTrouble::ArmPc,
         {L"Intel or AMD (x64)"},
         {L"Hyper-V", Firmware}},
        {"the driver not loaded",
         L"VERR_VM_DRIVER_NOT_INSTALLED (-1908)",
         TStartTrouble::DriverMissing,
         {L"Restart the PC", L"repair VirtualBox"},
         {L"Hyper-V"}},
        {"the support library",
         L"VERR_SUP_VP_THREAD_NOT_ALONE",
         TStartTrouble::DriverMissing,
         {L"repair VirtualBox"},
         {}},
        {"memory",
         L"VERR_NO_MEMORY",
         TStartTrouble::NoMemory,
         {L"not enough free memory", L"Close other programs"},
         {}},
        {"a machine VirtualBox cannot find",
         L"Details: code VBOX_E_OBJECT_NOT_FOUND (0x80bb0001)",
         TStartTrouble::MachineMissing,
         {L"not set up for you on this PC"},
         {}},
        {"another code",
         L"VBoxManage: error: The object is not ready\r\nDetails: code E_FAIL",
         TStartTrouble::Other,
         {L"The object is not ready"},
         {L"Hyper-V", Firmware, L"memory"}},
        {"words without a code are not read",
         L"VT-x is busy; Hyper-V is on",
         TStartTrouble::Other,
         {},
         {HyperV, Firmware}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The cause is checked apart from the message, so a failure here tells a wrong
        // classification from wrong wording.
        EXPECT_EQ(StartTroubleFrom(C.Output), C.Trouble);
        const std::wstring M = FailureMessage(TMachineAction::Start, {true, 1, C.Output});
        // With position 0, rfind can match only at the very start, so this asks that the message
        // begins with the sentence.
        EXPECT_EQ(M.rfind(L"Corvel could not be started.", 0), 0u);
        for (const auto& Part : C.Holds)
            EXPECT_NE(M.find(Part), std::wstring::npos) << CorvelUtils::WideToUtf8(Part) << "\n"
                                                        << CorvelUtils::WideToUtf8(M);
        for (const auto& Part : C.Lacks)
            EXPECT_EQ(M.find(Part), std::wstring::npos) << CorvelUtils::WideToUtf8(Part) << "\n"
                                                        << CorvelUtils::WideToUtf8(M);
        // Other has no advice to look for. For the rest, a missing advice text makes find return
        // npos, the largest value, so the comparison fails then too and not only when the order is
        // wrong.
        if (C.Trouble != TStartTrouble::Other) {
            EXPECT_LT(M.find(StartAdvice(C.Trouble)), M.find(L"VBoxManage says:")) << "the advice above the message";
        }
    }
    // A stop gets no start advice.
    EXPECT_EQ(FailureMessage(TMachineAction::Stop, {true, 1, VTX}).find(L"firmware"), std::wstring::npos);
    // Memory: what the machines need, from their settings.
    EXPECT_EQ(MachineMemoryFrom(L"name=\"w\"\r\nmemory=2048\r\nVMState=\"poweroff\"\r\n"),
              std::optional<std::uint64_t>(2048ull << 20));
    // A value that is no number gives nullopt, not zero. The settings count in megabytes and the
    // result in bytes, hence the shift by 20 in the check above: 2048 becomes 2147483648.
    EXPECT_EQ(MachineMemoryFrom(L"memory=lots\r\n"), std::nullopt);
    // 2560 is the two machines' 2048 and 512 MB added up; divided by 1024 that is the 2.5 GB of
    // the text.
    EXPECT_NE(StartAdvice(TStartTrouble::NoMemory, 2560ull << 20).find(L"Corvel's machines need 2.5 GB."),
              std::wstring::npos);
}

TEST(MachineControl, OnlyTheFirstLinesOfALongMessage)
{
    std::wstring Long;
    for (int I = 1; I <= 20; ++I)
        Long += L"line " + std::to_wstring(I) + L"\r\n\r\n";
    const std::wstring M = FailureMessage(TMachineAction::Stop, {true, 1, Long});
    EXPECT_NE(M.find(L"line 6"), std::wstring::npos);
    EXPECT_EQ(M.find(L"line 7"), std::wstring::npos);
}

TEST(MachineControl, CaptionForTheRunningMachines)
{
    // An empty list means that nothing runs, so the button offers the start.
    EXPECT_EQ(CaptionForRunningList(L""), L"&Start Corvel");
    EXPECT_EQ(CaptionForRunningList(L"\"Corvel-Gateway-Xfce\" {1}\r\n"), L"&Stop Corvel");
    // One of the two machines is enough for Stop, wherever it stands among other machines in the
    // list.
    EXPECT_EQ(CaptionForRunningList(L"\"Other\" {3}\r\n\"Corvel-Workstation-Xfce\" {2}\r\n"), L"&Stop Corvel");
    // The name has to match as a whole: a machine whose name merely begins with the gateway's does
    // not count.
    EXPECT_EQ(CaptionForRunningList(L"\"Corvel-Gateway-Xfce-backup\" {4}\r\n"), L"&Start Corvel");
    // After an action the caption offers the opposite one, with no list needed to work it out.
    EXPECT_EQ(CaptionAfter(TMachineAction::Start), L"&Stop Corvel");
    EXPECT_EQ(CaptionAfter(TMachineAction::Stop), L"&Start Corvel");
}

// What the window says of machines that are not running, from VBoxManage's machine-readable
// information: a crash outweighs a pause; machines simply off, or an answer without a state,
// say nothing.
TEST(MachineControl, TheStateTextOfMachinesNotRunning)
{
    // VMStateChangeTime begins with the same letters as VMState, so the key must be matched up to
    // its equals sign.
    EXPECT_EQ(MachineStateFrom(L"name=\"Corvel-Workstation-Xfce\"\r\nVMState=\"saved\"\r\nVMStateChangeTime=\"x\"\r\n"),
              L"saved");
    // Lines may end in a bare newline as well as in a carriage return and newline.
    EXPECT_EQ(MachineStateFrom(L"name=\"a\"\nVMState=\"aborted\"\n"), L"aborted");
    EXPECT_EQ(MachineStateFrom(L"VBoxManage: error: Could not find a registered machine named 'x'\r\n"), L"");
    // The longer key comes first here, so a match by prefix would return "2026". The real key
    // follows without its closing quote, and a value that may be incomplete is not used.
    EXPECT_EQ(MachineStateFrom(L"VMStateChangeTime=\"2026\"\nVMState=\"saved"), L"") << "a line cut short";

    // The crash is tried in both positions, since the result must not depend on which machine it
    // befell. One paused machine beside one that is off still counts as paused.
    const struct {
        std::vector<std::wstring> States;
        std::wstring Text;
    } Cases[] = {
        {{L"saved", L"saved"}, L"Corvel is paused; Start resumes it."},
        {{L"poweroff", L"saved"}, PAUSED_TEXT},
        {{L"saved", L"aborted"}, ABORTED_TEXT},
        {{L"aborted", L"poweroff"}, ABORTED_TEXT},
        {{L"poweroff", L"poweroff"}, L""},
        {{L"", L""}, L""},
    };
    // The failure text reads States[0] and States[1], so each row needs two states.
    for (const auto& C : Cases)
        EXPECT_EQ(StateTextFor(C.States), C.Text) << CorvelUtils::WideToUtf8(C.States[0] + L"," + C.States[1]);
}

namespace {

// Two guests on a clock of its own: each leaves the running list the given milliseconds after its
// power button was pressed, or never; the commands and the questions in their order.
struct TGuests {
    struct TGuest {
        bool Running = true;
        // Milliseconds on Clock, counted from the press of the power button; a press at 0 with the
        // default takes the guest off the list from 3000 on.
        std::optional<unsigned long long> ShutsDownAfter = 3000; // nullopt: never
        // Set by the power button and read when the list is asked for. While it is empty, no
        // shut-down is under way and the guest runs on.
        std::optional<unsigned long long> OffAt;
    };
    // The map sorts by name, so the list shows the gateway before the workstation; the order of
    // the stop cannot come from the list. Cases must spell the names exactly, as indexing with
    // another name would add a third guest.
    std::map<std::wstring, TGuest> Guests{{L"Corvel-Workstation-Xfce", {}}, {L"Corvel-Gateway-Xfce", {}}};
    unsigned long long Clock = 0;
    std::vector<std::wstring> Log; // commands other than the list, and "asked NAME"
    std::vector<bool> Answers;     // to the questions, in order; none left: no
    std::wstring RequestFails;     // a machine whose power button VirtualBox refuses
    std::wstring GoneWhenAsked;    // a machine that went off just before its button was pressed

    TCommandOutcome Run(const std::wstring& Arguments)
    {
        // Answered before the logging, because how often the list is asked for depends on the
        // polling and would make the expected logs depend on it too.
        if (Arguments == L" list runningvms") {
            std::wstring List;
            for (auto& [Name, G] : Guests) {
                // A guest goes off only here, when someone looks: Clock moves on without touching
                // the guests, and this compares it with the time set at the press.
                if (G.OffAt && Clock >= *G.OffAt)
                    G.Running = false;
                if (G.Running)
                    List += L"\"" + Name + L"\" {1}\r\n";
            }
            return {true, 0, List};
        }
        // Logged before any refusal, so a button press that fails is still in the expected log.
        Log.push_back(Arguments);
        for (auto& [Name, G] : Guests) {
            if (Arguments == L" controlvm " + Name + L" acpipowerbutton") {
                // Returns before OffAt is set, so the refused guest keeps running and stays in the
                // list.
                if (Name == RequestFails)
                    return {true, 1, L"VBoxManage: error: The object is not ready\r\n"};
                // The command fails although the machine is off, and its message holds no error
                // code. Only a fresh look at the list can show that the stop got what it wanted.
                if (Name == GoneWhenAsked) {
                    G.Running = false;
                    return {true, 1, L"VBoxManage: Fehler: Die Maschine '" + Name + L"' läuft derzeit nicht\r\n"};
                }
                if (G.ShutsDownAfter)
                    G.OffAt = Clock + *G.ShutsDownAfter;
            }
            // Takes effect at once, unlike the power button, so the next list no longer has the
            // machine.
            if (Arguments == L" controlvm " + Name + L" poweroff")
                G.Running = false;
        }
        return {true, 0, L""};
    }
    // The functions hold a pointer to this object, so it must outlive the TStopWatch and stay
    // where it is while StopMachines runs.
    TStopWatch Watch()
    {
        TStopWatch W;
        W.Run = [this](const std::wstring& A) { return Run(A); };
        // The only thing that moves the clock. The long waits cost no real time, and a wait that
        // polled without sleeping would never reach its end here.
        W.Sleep = [this](unsigned Ms) { Clock += Ms; };
        W.Now = [this] { return Clock; };
        W.TurnOffNow = [this](const std::wstring& Machine) {
            // Questions go into the same log as the commands, which lets a case check that the
            // power-off comes after the question and not before.
            Log.push_back(L"asked " + Machine);
            // No scripted answer left means no, and a no leads to another wait and question. A
            // case whose guest never shuts down must therefore end its Answers with a yes.
            const bool Yes = !Answers.empty() && Answers.front();
            if (!Answers.empty())
                Answers.erase(Answers.begin());
            return Yes;
        };
        return W;
    }
};

// Written exactly as TGuests logs them: the full arguments with the leading space, and "asked "
// before the machine's name.
const std::wstring WS_DOWN = L" controlvm Corvel-Workstation-Xfce acpipowerbutton";
const std::wstring GW_DOWN = L" controlvm Corvel-Gateway-Xfce acpipowerbutton";
const std::wstring WS_OFF = L" controlvm Corvel-Workstation-Xfce poweroff";
const std::wstring ASKED_WS = L"asked Corvel-Workstation-Xfce";

} // namespace

// Stop asks each guest to shut down, the workstation first and the gateway once the workstation
// has gone; a machine is turned off only after the wait and the person's yes.
TEST(MachineControl, StopShutsTheGuestsDownAndTurnsOffOnlyOnAYes)
{
    // Arrange changes the guests from their default, which is both running and each shutting down
    // 3000 ms after its button.
    struct TCase {
        const char* Name;
        std::function<void(TGuests&)> Arrange;
        std::vector<std::wstring> Log;
        bool Done;
    };
    const TCase Cases[] = {
        {"both shut down", [](TGuests&) {}, {WS_DOWN, GW_DOWN}, true},
        {"the workstation never does: asked after the wait, no, asked again, yes",
         [](TGuests& G) {
             // Without a delay the button press succeeds but sets no OffAt, so only the power-off
             // can end this guest.
             G.Guests[L"Corvel-Workstation-Xfce"].ShutsDownAfter.reset();
             G.Answers = {false, true};
         },
         {WS_DOWN, ASKED_WS, ASKED_WS, WS_OFF, GW_DOWN},
         true},
        {"it shuts down while the person waits",
         [](TGuests& G) {
             // Past the first wait, so the first question is put and answered no; the guest then
             // goes during the second wait, before another question is due.
             G.Guests[L"Corvel-Workstation-Xfce"].ShutsDownAfter = STOP_WAIT_MS + 5000;
             G.Answers = {false};
         },
         {WS_DOWN, ASKED_WS, GW_DOWN},
         true},
        {"only the gateway runs",
         [](TGuests& G) { G.Guests[L"Corvel-Workstation-Xfce"].Running = false; },
         {GW_DOWN},
         true},
        {"nothing runs",
         [](TGuests& G) {
             // With nothing in the list no button is pressed at all, and the stop still counts as
             // done.
             for (auto& [Name, Guest] : G.Guests)
                 Guest.Running = false;
         },
         {},
         true},
        {"the workstation went off before its button was pressed: refused in German, and off as wanted",
         [](TGuests& G) { G.GoneWhenAsked = L"Corvel-Workstation-Xfce"; },
         {WS_DOWN, GW_DOWN},
         true},
        {"the workstation's button refused: the gateway stays up under it",
         [](TGuests& G) { G.RequestFails = L"Corvel-Workstation-Xfce"; },
         {WS_DOWN},
         false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // New guests for each case: the clock starts at 0 and no answers or logs are carried over.
        TGuests G;
        C.Arrange(G);
        const TActionResult R = StopMachines(G.Watch());
        EXPECT_EQ(R.Done, C.Done) << std::string(R.Message.begin(), R.Message.end());
        // The whole log is compared, so it also proves what was not done: no power-off without a
        // yes, and no gateway command while the workstation is still up.
        EXPECT_EQ(G.Log, C.Log);
    }
    // The question is asked no sooner than the wait.
    TGuests Never;
    Never.Guests[L"Corvel-Workstation-Xfce"].ShutsDownAfter.reset();
    Never.Answers = {true};
    // Stays 0 if the question is never put, which then fails the lower bound below.
    unsigned long long AskedAt = 0;
    TStopWatch W = Never.Watch();
    // The comma expression notes the time and then yields true, a yes, so the power-off follows
    // and StopMachines can end.
    W.TurnOffNow = [&](const std::wstring&) { return AskedAt = Never.Clock, true; };
    StopMachines(W);
    // The clock began at 0 and the button is pressed before any sleep, so the time noted is the
    // length of the wait.
    EXPECT_GE(AskedAt, STOP_WAIT_MS);
    // Polling may overshoot the wait, but by less than two polls; a question that came much later
    // would leave the person without an answer.
    EXPECT_LT(AskedAt, STOP_WAIT_MS + 2 * STOP_POLL_MS);
    EXPECT_NE(NotShutDownQuestion(L"Corvel-Workstation-Xfce").find(L"Work not saved in it is lost"),
              std::wstring::npos);
}

// An update closes the starter (ENDSESSION_CLOSEAPP), which is no end of the session: the machines
// run on and nothing is saved; a sign-out or a shut-down saves them.
TEST(MachineControl, WhyWindowsAsksTheStarterToEnd)
{
    // Flags is a set of bits, so several reasons can arrive at once.
    struct TCase {
        std::uint32_t Flags;
        TSessionEnd End;
        bool Saves;
    };
    // The update's bit decides whenever it is set, which the row with the sign-out bit beside it
    // shows. No bits at all means a shut-down or restart, so zero must save the machines and not
    // pass for an unknown case.
    const TCase Cases[] = {
        {0x00000001, TSessionEnd::CloseForUpdate, false}, // ENDSESSION_CLOSEAPP
        {0x80000001, TSessionEnd::CloseForUpdate, false}, // with ENDSESSION_LOGOFF too: the update's
        {0x80000000, TSessionEnd::SignOut, true},         // ENDSESSION_LOGOFF
        {0x40000000, TSessionEnd::ShutDown, true},        // ENDSESSION_CRITICAL
        {0, TSessionEnd::ShutDown, true},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(SessionEndOf(C.Flags), C.End) << std::hex << C.Flags;
        // Takes the result of SessionEndOf instead of the expected End, so the whole path from
        // Windows' flags to saving or not is checked.
        EXPECT_EQ(SavesMachinesAt(SessionEndOf(C.Flags)), C.Saves) << std::hex << C.Flags;
    }
}

// VirtualBox's slower mode, from the workstation's own log in the folder VirtualBox names for it.
TEST(MachineControl, TheSlowModeFromTheMachinesLog)
{
    // The path is taken as it stands between the quotes, with single backslashes in the actual
    // text and a letter outside ASCII that must survive.
    EXPECT_EQ(
        LogFolderFrom(L"name=\"w\"\r\nVMState=\"running\"\r\nLogFldr=\"C:\\Users\\Zoë\\VirtualBox VMs\\w\\Logs\"\r\n"),
        L"C:\\Users\\Zoë\\VirtualBox VMs\\w\\Logs");
    EXPECT_EQ(LogFolderFrom(L"name=\"w\"\r\nVMState=\"running\"\r\n"), L"");
    // As with the machine's state, a value without its closing quote gives an empty string and not
    // a shortened path.
    EXPECT_EQ(LogFolderFrom(L"LogFldr=\"cut"), L"");
    struct TCase {
        const char* Name;
        std::string Log;
        bool Slow;
    };
    // Either of two lines shows the slow mode, the attempt to fall back to NEM or the active snail
    // mode. The normal log also names HMR3Init and VT-x, so those words alone prove nothing, and a
    // line cut off before its telling part does not count.
    const TCase Cases[] = {
        {"the fall-back", "00:00:01.234 HM: HMR3Init: Attempting fall back to NEM: VT-x is not available\n", true},
        {"the snail",
         "00:00:01.300 NEM: WHvCapabilityCodeHypervisorPresent is TRUE, so this might work...\n"
         "00:00:01.301 NEM:  Snail execution mode is active!\n",
         true},
        {"hardware virtualization as it should be",
         "00:00:01.234 HM: HMR3Init: VT-x w/ nested paging and unrestricted guest execution hw support\n", false},
        {"an empty log", "", false},
        {"cut short before the line", "00:00:01.234 HM: HMR3Init: Attempting fall ba", false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ShowsSlowMode(C.Log), C.Slow) << C.Name;
}

// The starter's buttons each have an Alt key in their window; the big button's Start and Stop may
// share one, as they are never shown together; while it is checking or stopping it waits.
TEST(StarterLayout, EveryKeyedControlHasItsOwnAltKey)
{
    using namespace CorvelStarter;
    ExpectOneAltKeyEach("the main window", KeyedCaptions(MainFormLayout().Controls));
    auto Stopping = KeyedCaptions(MainFormLayout().Controls);
    // Relies on the big button being the first keyed control in the main window's layout. If
    // another one is put before it, this replaces the wrong caption and the check no longer covers
    // the window as it looks while Corvel runs.
    Stopping[0] = STOP_CAPTION;
    ExpectOneAltKeyEach("the main window while Corvel runs", Stopping);
    ExpectOneAltKeyEach("the error window", KeyedCaptions(ErrorFormLayout().Controls));
    auto SetUp = KeyedCaptions(SetUpFormLayout().Controls);
    // The close caption is added to those from the layout, so that its Alt key is checked against
    // theirs too.
    SetUp.push_back(CLOSE_CAPTION);
    ExpectOneAltKeyEach("the set-up window", SetUp);
}
