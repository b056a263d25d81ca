#pragma once
// The radio button that shows each value of the person's two choices (their words on the command
// line: InstallationChoices.h).
#include "InstallationChoices.h"
#include "InstallerLayout.h"

#include <optional>
#include <string>

namespace CorvelInstaller {

template <class TValue>
struct TChoice {
    TValue Value;
    TControlId Radio;
};

inline constexpr TChoice<TInstallationType> INSTALLATION_TYPES[] = {
    {TInstallationType::Full, IdRadioButtonConfigFull},
    {TInstallationType::Minimal, IdRadioButtonConfigMinimal},
    {TInstallationType::None, IdRadioButtonConfigNone},
};

inline constexpr TChoice<THyperVChoice> HYPERV_CHOICES[] = {
    {THyperVChoice::DoNothing, IdRadioButtonHyperVDoNothing},
    {THyperVChoice::Disable, IdRadioButtonHyperVDisable},
    {THyperVChoice::ReEnable, IdRadioButtonHyperVReEnable},
};

// The value whose radio button Checked says is chosen; the last row's when none is.
template <class TValue, std::size_t N, class TChecked>
TValue ChosenValue(const TChoice<TValue> (&Table)[N], const TChecked& Checked)
{
    for (const auto& C : Table)
        if (Checked(C.Radio))
            return C.Value;
    return Table[N - 1].Value;
}

} // namespace CorvelInstaller
