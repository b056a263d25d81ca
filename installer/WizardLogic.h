#pragma once
// The wizard's decisions that need no window: what each page does to the three buttons, when
// the window may close, and the pause after each status line.
#include "ControlTable.h"
#include "MachineOwner.h"

#include <optional>
#include <string>

namespace CorvelInstaller {

// The pause after each status line: twenty slices, each a sleep and then the window's pending
// messages, 100 ms each. An administrator may ask for less with the setting StatusPauseMs (the
// whole pause, at most 2000; tests that walk many runs ask for none).
constexpr int STATUS_PAUSE_SLICES = 20;
inline constexpr wchar_t STATUS_PAUSE_SETTING[] = L"StatusPauseMs";
unsigned StatusPauseSliceMs(std::optional<unsigned> AskedMs);

enum class TPage { License = 0, Configuration = 1, HyperV = 2, Installation = 3, Complete = 4 };
constexpr int PAGE_COUNT = 5;

// What PageControlChange does to a button.
using TButtonChange = CorvelWindowKit::TControlChange;

struct TPageState {
    TButtonChange Back;
    TButtonChange Next;
    TButtonChange Cancel;
    bool RunsInstallation = false;
    bool ShowsLogOnCompletion = false; // the log memo moves onto the completion page
};

TPageState PageStateFor(TPage Page, bool LicenseTicked, bool DebugMode);

enum class TCloseDecision { Close, Refuse, Ask };
TCloseDecision CloseDecisionFor(TPage Page, bool CancelEnabled);

// What the completion page offers as the next step.
struct TCompletionOffer {
    // "Start Corvel Starter", ticked: the starter is installed and someone is at the desktop to
    // start it for (never as the elevated installer).
    bool StartStarter = false;
    // "Restart now" or "Restart later" (later chosen): the run needs a restart and /norestart
    // was not given.
    bool RestartChoice = false;
};
TCompletionOffer CompletionOfferFor(const std::wstring& InstalledStarter, const TDesktopFacts& Desktop,
                                    bool RecommendsReboot, bool NoRestart);

} // namespace CorvelInstaller
