#pragma once
// A run made of stages, each announced by a status line of its step: the installation is one
// table of stages, and another run (removing Corvel) can be a second table on the same host.
// The runner turns what a stage's work raises into the stage's critical text and a stage that
// ends without success into its failure text, and after a failure gives the user a way out.
#include "CorvelStrings.h"

#include <string>
#include <utility>

namespace CorvelInstaller {

// The status steps of the installation: the denominator of every status line.
constexpr int MAX_STEPS = 14;

// "Step n / 14 : text" for 0..14, "Error : text" for anything else.
std::wstring StatusLine(int Step, const std::wstring& Status);
inline bool IsProgressStep(int Step) { return Step >= 0 && Step <= MAX_STEPS; }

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
