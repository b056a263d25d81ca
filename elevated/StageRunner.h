#pragma once
// A run made of stages, each announced by a status line of its step: the installation is one
// table of stages, and another run (removing Corvel) can be a second table on the same host.
// The runner turns what a stage's work raises into the stage's critical text and a stage that
// ends without success into its failure text, and after a failure gives the user a way out.
#include "CorvelStrings.h"

#include <exception>
#include <string>
#include <utility>

namespace CorvelInstaller {

// The status steps of the installation: the denominator of every status line.
constexpr int MAX_STEPS = 14;

// The log's line for what a stage's work raised: "Info: " and the failure's message.
std::wstring FailureLine(const char* Message);

// "Step n / 14 : text" for 0..14 (or out of another run's Steps), "Error : text" for anything else.
std::wstring StatusLine(int Step, const std::wstring& Status, int Steps = MAX_STEPS);
inline bool IsProgressStep(int Step, int Steps = MAX_STEPS) { return Step >= 0 && Step <= Steps; }

// The progress bar counts a hundred units a step, so that a long step can move it: a step's
// status line puts the bar at the step's own position, and the step's progress moves it from
// there towards the next step's, never backwards.
constexpr int BAR_UNITS_PER_STEP = 100;
constexpr int BAR_RANGE = MAX_STEPS * BAR_UNITS_PER_STEP;
inline int BarPositionAt(int Step) { return Step * BAR_UNITS_PER_STEP; }
inline int BarPositionWithin(int Step, int Percent)
{
    const int Part = Percent < 0 ? 0 : Percent > 100 ? 100 : Percent;
    const int Position = Step * BAR_UNITS_PER_STEP + Part * BAR_UNITS_PER_STEP / 100;
    return Position < BAR_RANGE ? Position : BAR_RANGE;
}

// What a run of stages needs of the window (or of the log, in an unattended run).
class TRunHost {
public:
    virtual ~TRunHost() = default;
    // The status line and its pause; Step -1 is an error line.
    virtual void SetNextStatus(int Step, const std::wstring& Status) = 0;
    // The status log, for the lines the stages and the utilities write themselves.
    virtual CorvelUtils::TStrings& Log() = 0;
    // After a failure: the user's way out of the wizard.
    virtual void EnableCancel() = 0;
    // How far the running step has come, in percent, for a step long enough to show it.
    virtual void ShowStepProgress(int /*Step*/, int /*Percent*/) {}
};

// One stage: the status line it announces (none when Status is empty), the text reported when
// its work raises, and the text reported when its work ends without success.
struct TInstallationStage {
    int Step;
    std::wstring Status;
    std::wstring CriticalText;
    std::wstring FailedText;
};

class TStageRunner {
public:
    explicit TStageRunner(TRunHost& Host) : Host(Host) {}

    // Announces Stage and runs Action (returning bool); false after the failure is reported.
    template <class TAction>
    bool RunStage(const TInstallationStage& Stage, TAction&& Action)
    {
        if (!Stage.Status.empty())
            Host.SetNextStatus(Stage.Step, Stage.Status);
        bool Done = false;
        try {
            Done = std::forward<TAction>(Action)();
        } catch (const std::exception& E) {
            // What stopped the stage (a program that could not start names its system error)
            // goes to the log for whoever reads it later; the user sees the stage's own text.
            Host.Log().Add(FailureLine(E.what()));
            return Fail(Stage.CriticalText);
        } catch (...) {
            return Fail(Stage.CriticalText);
        }
        return Done || Fail(Stage.FailedText);
    }

    // Reports Text as the run's error line and enables Cancel; always false.
    bool Fail(const std::wstring& Text)
    {
        Host.SetNextStatus(-1, Text);
        Host.EnableCancel();
        return false;
    }

private:
    TRunHost& Host;
};

} // namespace CorvelInstaller
