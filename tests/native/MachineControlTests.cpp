// The starter's machine control without Windows: which commands run for each outcome, what a
// failure says, and the caption VirtualBox's running list gives.
#include "MachineControl.h"

#include <gtest/gtest.h>

#include <map>

using namespace CorvelStarter;

namespace {

const std::wstring VTX = L"VBoxManage: error: VT-x is disabled in the BIOS for all CPU modes "
                         L"(VERR_VMX_MSR_ALL_VMX_DISABLED)\r\nVBoxManage: error: Details: code E_FAIL (0x80004005)\r\n";
const std::wstring LOCKED =
    L"VBoxManage: error: The machine 'Corvel-Gateway-Xfce' is already locked by a session (or "
    L"being locked or unlocked)\r\nVBoxManage: error: Details: code VBOX_E_INVALID_OBJECT_STATE\r\n";
const std::wstring NOT_RUNNING = L"VBoxManage: error: Machine 'Corvel-Workstation-Xfce' is not currently running\r\n";

struct TScript {
    std::map<std::wstring, TCommandOutcome> Outcomes; // by arguments; others succeed
    std::vector<std::wstring> Ran;
    TCommandOutcome operator()(const std::wstring& Arguments)
    {
        Ran.push_back(Arguments);
        const auto It = Outcomes.find(Arguments);
        return It == Outcomes.end() ? TCommandOutcome{} : It->second;
    }
};

} // namespace

TEST(MachineControl, CommandsInOrderWorkstationFirst)
{
    EXPECT_EQ(ActionArguments(TMachineAction::Start),
              (std::vector<std::wstring>{L" startvm Corvel-Workstation-Xfce", L" startvm Corvel-Gateway-Xfce"}));
    EXPECT_EQ(ActionArguments(TMachineAction::Stop),
              (std::vector<std::wstring>{L" controlvm Corvel-Workstation-Xfce poweroff",
                                         L" controlvm Corvel-Gateway-Xfce poweroff"}));
}

TEST(MachineControl, OutcomesOfAnAction)
{
    const std::wstring WS = L" startvm Corvel-Workstation-Xfce", GW = L" startvm Corvel-Gateway-Xfce";
    const std::wstring WSOff = L" controlvm Corvel-Workstation-Xfce poweroff";
    const std::wstring GWOff = L" controlvm Corvel-Gateway-Xfce poweroff";
    const std::wstring LIST = LIST_RUNNING_ARGUMENTS;
    struct TCase {
        const char* Name;
        TMachineAction Action;
        std::map<std::wstring, TCommandOutcome> Outcomes;
        bool Done;
        std::vector<std::wstring> Ran;
        std::vector<std::wstring> MessageHolds;
    };
    const TCase Cases[] = {
        {"both start", TMachineAction::Start, {}, true, {WS, GW}, {}},
        {"the workstation lacks VT-x: the gateway is not started",
         TMachineAction::Start,
         {{WS, {true, 1, VTX}}},
         false,
         {WS},
         {L"Corvel could not be started.", L"VT-x is disabled in the BIOS", L"Details: code E_FAIL",
          L"choose \"Disable Hyper-V\"", L"enable virtualization (VT-x or AMD-V)", L"firmware settings"}},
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
        {"another failure does not look at the list",
         TMachineAction::Start,
         {{WS, {true, 1, NOT_RUNNING}}},
         false,
         {WS},
         {L"Corvel could not be started."}},
        {"both stop", TMachineAction::Stop, {}, true, {WSOff, GWOff}, {}},
        {"a machine already off counts as stopped",
         TMachineAction::Stop,
         {{WSOff, {true, 1, NOT_RUNNING}}},
         true,
         {WSOff, GWOff},
         {}},
        {"a stop that fails still tries the gateway",
         TMachineAction::Stop,
         {{WSOff, {true, 1, L"VBoxManage: error: The object is not ready\r\n"}}},
         false,
         {WSOff, GWOff},
         {L"Corvel could not be stopped.", L"The object is not ready"}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        TScript Script{C.Outcomes, {}};
        const TActionResult R = RunAction(C.Action, std::ref(Script));
        EXPECT_EQ(R.Done, C.Done);
        EXPECT_EQ(Script.Ran, C.Ran);
        for (const auto& Part : C.MessageHolds)
            EXPECT_NE(R.Message.find(Part), std::wstring::npos) << std::string(Part.begin(), Part.end());
        if (C.Done) {
            EXPECT_EQ(R.Message, L"");
        }
    }
}

TEST(MachineControl, TheHintOnlyForAStartThatLacksVirtualisation)
{
    for (const wchar_t* Output :
         {L"VT-x is not available (VERR_VMX_NO_VMX)", L"AMD-V is disabled in the BIOS (VERR_SVM_DISABLED)",
          L"Call to NEMR0InitVMPart2 failed: VERR_NEM_INIT_FAILED", L"Hyper-V is holding VT-x"})
        EXPECT_TRUE(ShowsVirtualizationUnavailable(Output)) << Output;
    EXPECT_FALSE(ShowsVirtualizationUnavailable(L"The machine is already locked for a session"));
    EXPECT_EQ(FailureMessage(TMachineAction::Start, {true, 1, L"locked\r\n"}).find(L"firmware"), std::wstring::npos);
    EXPECT_EQ(FailureMessage(TMachineAction::Stop, {true, 1, VTX}).find(L"firmware"), std::wstring::npos);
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
    EXPECT_EQ(CaptionForRunningList(L""), L"Start Corvel");
    EXPECT_EQ(CaptionForRunningList(L"\"Corvel-Gateway-Xfce\" {1}\r\n"), L"Stop Corvel");
    EXPECT_EQ(CaptionForRunningList(L"\"Other\" {3}\r\n\"Corvel-Workstation-Xfce\" {2}\r\n"), L"Stop Corvel");
    EXPECT_EQ(CaptionForRunningList(L"\"Corvel-Gateway-Xfce-backup\" {4}\r\n"), L"Start Corvel");
    EXPECT_EQ(CaptionAfter(TMachineAction::Start), L"Stop Corvel");
    EXPECT_EQ(CaptionAfter(TMachineAction::Stop), L"Start Corvel");
}
