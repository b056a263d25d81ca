#pragma once
// The user's two choices, one table each: the word the command line takes, the value, and the
// radio button that shows it. The option parser, its help text and the wizard's pages all read
// these tables.
#include "InstallationEngine.h"
#include "InstallerLayout.h"

#include <optional>
#include <string>

namespace CorvelInstaller {

template <class TValue>
struct TChoice {
    const wchar_t* Word;
    TValue Value;
    TControlId Radio;
};

inline constexpr TChoice<TInstallationType> INSTALLATION_TYPES[] = {
    {L"full", TInstallationType::Full, IdRadioButtonConfigFull},
    {L"minimal", TInstallationType::Minimal, IdRadioButtonConfigMinimal},
    {L"none", TInstallationType::None, IdRadioButtonConfigNone},
};

inline constexpr TChoice<THyperVChoice> HYPERV_CHOICES[] = {
    {L"nothing", THyperVChoice::DoNothing, IdRadioButtonHyperVDoNothing},
    {L"disable", THyperVChoice::Disable, IdRadioButtonHyperVDisable},
    {L"reenable", THyperVChoice::ReEnable, IdRadioButtonHyperVReEnable},
};

// The table's words joined with "|", as the help text shows them.
template <class TValue, std::size_t N>
std::wstring ChoiceWords(const TChoice<TValue> (&Table)[N])
{
    std::wstring Words;
    for (const auto& C : Table)
        Words += (Words.empty() ? L"" : L"|") + std::wstring(C.Word);
    return Words;
}

// The value whose word is Word (in lower case), or nothing.
template <class TValue, std::size_t N>
std::optional<TValue> ChoiceFor(const TChoice<TValue> (&Table)[N], const std::wstring& Word)
{
    for (const auto& C : Table)
        if (Word == C.Word)
            return C.Value;
    return std::nullopt;
}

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
