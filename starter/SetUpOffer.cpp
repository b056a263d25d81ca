#include "SetUpOffer.h"

#include "ApplianceRoom.h"
#include "MachineList.h"
#include "ProductFacts.h"
#include "TextConv.h"

namespace CorvelStarter {

TSetUpDecision DecideSetUp(bool Listed, const std::wstring& MachineList, bool StoreRecorded)
{
    // Without a list there is no telling whether the machines exist: importing could make a
    // second pair. Without the store there is nothing to import.
    if (!Listed)
        return {};
    const bool Gateway = CorvelUtils::ListsMachine(MachineList, CorvelFacts::GATEWAY_MACHINE);
    const bool Workstation = CorvelUtils::ListsMachine(MachineList, CorvelFacts::WORKSTATION_MACHINE);
    if (Gateway && Workstation)
        return {};
    // Installed for another account (an interactive installation imports for the person who ran
    // it): a Start would only fail, so the user is told what to ask for instead.
    if (!Gateway && !Workstation)
        return {StoreRecorded ? TSetUpKind::Offer : TSetUpKind::NotHere, L"", L""};
    if (!StoreRecorded)
        return {};
    return Gateway
               ? TSetUpDecision{TSetUpKind::OneMissing, CorvelFacts::WORKSTATION_MACHINE, CorvelFacts::GATEWAY_MACHINE}
               : TSetUpDecision{TSetUpKind::OneMissing, CorvelFacts::GATEWAY_MACHINE, CorvelFacts::WORKSTATION_MACHINE};
}

std::wstring NotSetUpHereText(const std::wstring& UserName)
{
    return L"Corvel's virtual machines are not set up for " + UserName +
           L" on this PC, so Corvel cannot start for you yet.\r\n\r\nAsk your administrator to run the Corvel "
           L"installer while you are signed in, or to install Corvel with /keepappliance: Corvel Starter then sets the "
           L"machines up for you.";
}

std::wstring NotSetUpHeading(const std::wstring& UserName) { return L"Corvel is not set up for " + UserName + L" yet"; }

std::wstring SetUpExplanation(std::optional<std::uint64_t> NeededBytes, const std::wstring& MachineFolder)
{
    std::wstring Text = L"Corvel Starter can set up Corvel's two virtual machines for you now, from the copy the "
                        L"installer left on this PC.";
    if (NeededBytes)
        Text += L" They will take about " + CorvelUtils::SizeText(*NeededBytes);
    else
        Text += L" They will be placed";
    Text += MachineFolder.empty() ? L" in VirtualBox's machine folder." : L" in " + MachineFolder + L".";
    return Text + L" This takes a few minutes.";
}

std::wstring OneMissingText(const TSetUpDecision& Decision)
{
    return L"Only " + Decision.Present + L" is set up in your VirtualBox; " + Decision.Missing +
           L" is missing, so Corvel cannot run. To set up both again, remove " + Decision.Present +
           L" in VirtualBox (Advanced, then Remove and delete all files), then open Corvel Starter again.";
}

namespace {

std::wstring WithPercent(const std::wstring& Text, int Percent)
{
    return Percent < 0 ? Text : Text + L" (" + CorvelUtils::DecimalText(Percent) + L"%)";
}

} // namespace

std::wstring CheckingStatus(int Percent) { return WithPercent(L"Checking the stored appliance...", Percent); }

std::wstring ImportingStatus(int Percent)
{
    return WithPercent(L"Setting up Corvel-Gateway and Corvel-Workstation...", Percent);
}

std::wstring ImportFailureReason(const std::wstring& Output)
{
    std::wstring Reason;
    for (std::wstring Line : CorvelUtils::SplitText(Output, L'\n')) {
        if (!Line.empty() && Line.back() == L'\r')
            Line.pop_back();
        const auto At = Line.find(L"error: ");
        if (At == std::wstring::npos)
            continue;
        // VBoxManage closes with where in its code the error arose: not for the user.
        const std::wstring Said = Line.substr(At + 7);
        if (Said.rfind(L"Details:", 0) != 0 && Said.rfind(L"Context:", 0) != 0)
            Reason = Said;
    }
    return Reason;
}

} // namespace CorvelStarter
