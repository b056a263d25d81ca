/*
 * Holds the wizard's rules as plain functions: each computes its answer from its arguments,
 * touches no window and keeps no state. The caller applies the page states, close decisions and
 * completion offers they return.
 */
#include "WizardLogic.h"

#include "TextConv.h"
#include "PathText.h"

namespace CorvelInstaller {

TPageState PageStateFor(TPage Page, bool LicenseTicked, bool DebugMode)
{
    TPageState S;
    switch (Page) {
    case TPage::License:
        // Next follows the licence tick, so the caller has to ask again whenever the tick changes.
        S.Next = {LicenseTicked, std::nullopt, L"&Next >"};
        S.Cancel = {true, std::nullopt, std::nullopt};
        break;
    case TPage::Configuration:
        S.Back = {true, std::nullopt, std::nullopt};
        // The caption is given again because the Hyper-V page changes it to Execute, and Back
        // leads here from there.
        S.Next = {true, std::nullopt, L"&Next >"};
        S.Cancel = {true, std::nullopt, std::nullopt};
        break;
    case TPage::HyperV:
        S.Back = {true, std::nullopt, std::nullopt};
        S.Next = {true, std::nullopt, L"&Execute"};
        S.Cancel = {true, std::nullopt, std::nullopt};
        break;
    case TPage::Installation:
        S.Next = {std::nullopt, std::nullopt, L"&Execute"};
        S.RunsInstallation = true;
        break;
    case TPage::Complete:
        S.Back = {std::nullopt, false, std::nullopt};
        S.Next = {std::nullopt, false, std::nullopt};
        S.Cancel = {true, std::nullopt, L"Finish"};
        S.ShowsLogOnCompletion = DebugMode;
        break;
    }
    return S;
}

unsigned StatusPauseSliceMs(std::optional<unsigned> AskedMs)
{
    constexpr unsigned PRODUCT_SLICE_MS = 100;
    // An asked 500 gives slices of 25 ms. Division rounds down, so 19 or less gives no pause; 2001
    // is above the limit and gets the usual 100 ms.
    return AskedMs && *AskedMs <= STATUS_PAUSE_SLICES * PRODUCT_SLICE_MS ? *AskedMs / STATUS_PAUSE_SLICES
                                                                         : PRODUCT_SLICE_MS;
}

TCloseDecision CloseDecisionFor(TPage Page, bool CancelEnabled)
{
    // Tested first: on the last page the window closes whatever CancelEnabled says.
    if (Page == TPage::Complete)
        return TCloseDecision::Close;
    if (!CancelEnabled)
        return TCloseDecision::Refuse;
    return TCloseDecision::Ask;
}

TCompletionOffer CompletionOfferFor(const std::wstring& InstalledStarter, const TDesktopFacts& Desktop,
                                    bool RecommendsReboot, bool NoRestart)
{
    // Someone the machines could be imported for is someone the starter can be started for.
    const bool SomeoneAtTheDesktop = WhoseMachines(Desktop).Plan != TImportPlan::KeepForEachUser;
    // The two offers are independent, so both can be made at once.
    return {.StartStarter = !InstalledStarter.empty() && SomeoneAtTheDesktop,
            .RestartChoice = RecommendsReboot && !NoRestart};
}

} // namespace CorvelInstaller
