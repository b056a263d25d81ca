// The starter's decision to set Corvel's machines up for its user, and what it says meanwhile.
#include "SetUpOffer.h"

#include <gtest/gtest.h>

using namespace CorvelStarter;

// DecideSetUp turns three facts into one of four kinds: whether VirtualBox gave a list, which of
// the two exact names stand in it, and whether the store is there. With neither machine
// registered, the store alone picks between Offer and NotHere.
TEST(StarterSetUp, TheStoreAndTheUsersMachinesDecideTheOffer)
{
    const std::wstring Both = L"\"Corvel-Gateway-Xfce\" {1}\r\n\"Corvel-Workstation-Xfce\" {2}\r\n";
    // The second machine here has an unrelated name, so a decision that merely counted two list
    // entries would wrongly find both present.
    const std::wstring Gateway = L"\"Corvel-Gateway-Xfce\" {1}\r\n\"Other\" {9}\r\n";
    const std::wstring Workstation = L"\"Corvel-Workstation-Xfce\" {2}\r\n";
    // A second import would be named "Corvel-Gateway-Xfce 1": that name does not count as the gateway.
    const std::wstring Copies = L"\"Corvel-Gateway-Xfce 1\" {3}\r\n\"Corvel-Workstation-Xfce 1\" {4}\r\n";
    struct TCase {
        const char* Name;
        // An empty list and no list both arrive as empty text. With the store present, the first
        // gives Offer and the second None, so this flag must be kept apart from List.
        bool Listed;
        std::wstring List;
        bool Store;
        TSetUpKind Kind;
        // Filled only for OneMissing, and empty for the other kinds.
        std::wstring Missing;
    };
    const TCase Cases[] = {
        {"none registered, store present", true, L"", true, TSetUpKind::Offer, L""},
        {"only renamed copies registered", true, Copies, true, TSetUpKind::Offer, L""},
        {"none registered, no store: told so", true, L"", false, TSetUpKind::NotHere, L""},
        {"both registered", true, Both, true, TSetUpKind::None, L""},
        {"only the gateway", true, Gateway, true, TSetUpKind::OneMissing, L"Corvel-Workstation-Xfce"},
        {"only the workstation", true, Workstation, true, TSetUpKind::OneMissing, L"Corvel-Gateway-Xfce"},
        {"only one, no store", true, Gateway, false, TSetUpKind::None, L""},
        {"VirtualBox gave no list", false, L"", true, TSetUpKind::None, L""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const TSetUpDecision D = DecideSetUp(C.Listed, C.List, C.Store);
        EXPECT_EQ(D.Kind, C.Kind);
        EXPECT_EQ(D.Missing, C.Missing);
    }
    // The text names the machine that is present as well as the missing one, so a swap of the two
    // names would show here.
    EXPECT_EQ(OneMissingText(DecideSetUp(true, Gateway, true)),
              L"Only Corvel-Gateway-Xfce is set up in your VirtualBox; Corvel-Workstation-Xfce is missing, so Corvel "
              L"cannot run. To set up both again, remove Corvel-Gateway-Xfce in VirtualBox (Advanced, then Remove and "
              L"delete all files), then open Corvel Starter again.");
    EXPECT_EQ(NotSetUpHereText(L"PC\\student"),
              L"Corvel's virtual machines are not set up for PC\\student on this PC, so Corvel cannot start for you "
              L"yet.\r\n\r\nAsk your administrator to run the Corvel installer while you are signed in, or to install "
              L"Corvel with /keepappliance: Corvel Starter then sets the machines up for you.");
}

TEST(StarterSetUp, TheWindowSaysWhatItWillTakeAndWhere)
{
    EXPECT_EQ(NotSetUpHeading(L"PC\\ann"), L"Corvel is not set up for PC\\ann yet");
    // 5ull << 30 is 5368709120 bytes and reads as 5.0 GB, so a GB here is 2^30 bytes.
    EXPECT_EQ(SetUpExplanation(5ull << 30, L"C:\\Users\\ann\\VirtualBox VMs"),
              L"Corvel Starter can set up Corvel's two virtual machines for you now, from the copy the installer left "
              L"on this PC. They will take about 5.0 GB in C:\\Users\\ann\\VirtualBox VMs. This takes a few minutes.");
    // An unknown size and an empty folder drop the figure and the path, and the sentence must
    // still read whole.
    EXPECT_EQ(SetUpExplanation(std::nullopt, L""),
              L"Corvel Starter can set up Corvel's two virtual machines for you now, from the copy the installer left "
              L"on this PC. They will be placed in VirtualBox's machine folder. This takes a few minutes.");
    // -1 stands for no percentage yet: the status then ends in dots with no number, while 40 below
    // is shown in brackets.
    EXPECT_EQ(CheckingStatus(-1), L"Checking the stored appliance...");
    EXPECT_EQ(ImportingStatus(40), L"Setting up Corvel-Gateway and Corvel-Workstation... (40%)");
}

TEST(StarterSetUp, AFailedImportIsToldByVBoxManagesLastError)
{
    // Of the three error lines neither the first nor the last is wanted: the Details line is
    // passed over, and the one before it is returned without its prefix.
    EXPECT_EQ(ImportFailureReason(L"0%...10%...\r\nVBoxManage: error: Appliance import failed\r\nVBoxManage: error: "
                                  L"VERR_DISK_FULL\r\nVBoxManage: error: Details: code E_FAIL\r\n"),
              L"VERR_DISK_FULL");
    // Progress without an error line gives empty text, not the progress itself.
    EXPECT_EQ(ImportFailureReason(L"0%...100%\r\n"), L"");
}
