/*
 * Reads and strips the '&' marks of captions, and wraps words in link markup or takes it out
 * again, each in one pass over the string.
 */
#include "Mnemonics.h"

#include <cwctype>

namespace CorvelWindowKit {

wchar_t MnemonicOf(const std::wstring& Caption)
{
    for (std::size_t I = 0; I + 1 < Caption.size(); ++I) {
        if (Caption[I] != L'&')
            continue;
        // An escaped ampersand is skipped as a pair, so "R&&D &Log" gives L, not D.
        if (Caption[I + 1] == L'&') {
            ++I;
            continue;
        }
        return static_cast<wchar_t>(std::towupper(static_cast<wint_t>(Caption[I + 1])));
    }
    return 0;
}

std::wstring WithoutMnemonic(const std::wstring& Caption)
{
    std::wstring Shown;
    for (std::size_t I = 0; I < Caption.size(); ++I) {
        // The character after a mark is copied unexamined, which turns "&&" into '&'; a lone '&'
        // at the end stays.
        if (Caption[I] == L'&' && I + 1 < Caption.size())
            ++I;
        Shown += Caption[I];
    }
    return Shown;
}

std::wstring LinkMarkup(const std::wstring& Words)
{
    std::wstring Markup = L"<a>";
    for (const wchar_t C : Words)
        if (C != L'<' && C != L'>')
            Markup += C;
    return Markup + L"</a>";
}

std::wstring WithoutLinkMarkup(const std::wstring& Text)
{
    std::wstring Shown;
    for (std::size_t I = 0; I < Text.size(); ++I) {
        const bool Opens = Text.compare(I, 3, L"<a>") == 0 || Text.compare(I, 3, L"<a ") == 0;
        const bool Closes = Text.compare(I, 4, L"</a>") == 0;
        if (Opens || Closes) {
            const std::size_t End = Text.find(L'>', I);
            if (End == std::wstring::npos)
                break;
            I = End;
            continue;
        }
        Shown += Text[I];
    }
    return Shown;
}

} // namespace CorvelWindowKit
