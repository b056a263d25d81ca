#pragma once
// The person's two choices as the command line names them, one table each: the word the command
// line takes and its value. The option parser and its help text read these; the wizard's pages
// show the same values (installer/Choices.h gives each its radio button).
#include <cstddef>
#include <optional>
#include <string>

namespace CorvelInstaller {

enum class TInstallationType { Full, Minimal, None };
enum class THyperVChoice { DoNothing, Disable, ReEnable };

template <class TValue>
struct TChoiceWord {
    const wchar_t* Word;
    TValue Value;
};

inline constexpr TChoiceWord<TInstallationType> INSTALLATION_TYPE_WORDS[] = {
    {L"full", TInstallationType::Full},
    {L"minimal", TInstallationType::Minimal},
    {L"none", TInstallationType::None},
};

inline constexpr TChoiceWord<THyperVChoice> HYPERV_CHOICE_WORDS[] = {
    {L"nothing", THyperVChoice::DoNothing},
    {L"disable", THyperVChoice::Disable},
    {L"reenable", THyperVChoice::ReEnable},
};

// The table's words joined with "|", as the help text shows them.
template <class TValue, std::size_t N>
std::wstring ChoiceWords(const TChoiceWord<TValue> (&Table)[N])
{
    std::wstring Words;
    for (const auto& C : Table)
        Words += (Words.empty() ? L"" : L"|") + std::wstring(C.Word);
    return Words;
}

// The value whose word is Word (in lower case), or nothing.
template <class TValue, std::size_t N>
std::optional<TValue> ChoiceFor(const TChoiceWord<TValue> (&Table)[N], const std::wstring& Word)
{
    for (const auto& C : Table)
        if (Word == C.Word)
            return C.Value;
    return std::nullopt;
}

} // namespace CorvelInstaller
