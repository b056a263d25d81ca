#pragma once
// Checks a window's Alt keys from the captions its buttons, boxes and radios can show: each has
// one, none repeats, except where a caption's whole point is that Esc or Enter takes it.
#include "ControlTable.h"
#include "Mnemonics.h"
#include "TextConv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

inline bool TakesAnAltKey(CorvelWindowKit::TKind Kind)
{
    using CorvelWindowKit::TKind;
    return Kind == TKind::Button || Kind == TKind::CheckBox || Kind == TKind::RadioButton;
}

// Captions: every caption the window's keyed controls show, at any time. KeyFree: the captions
// that need none (Cancel and Close are Esc, OK is Enter).
inline void ExpectOneAltKeyEach(const char* Window, const std::vector<std::wstring>& Captions)
{
    static const std::vector<std::wstring> KEY_FREE = {L"Cancel", L"Close", L"OK", L"Finish"};
    std::map<wchar_t, std::wstring> Seen;
    for (const auto& Caption : Captions) {
        const std::string Shown = CorvelUtils::WideToUtf8(Caption);
        const wchar_t Key = CorvelWindowKit::MnemonicOf(Caption);
        if (std::find(KEY_FREE.begin(), KEY_FREE.end(), Caption) != KEY_FREE.end()) {
            EXPECT_EQ(Key, 0) << Window << ": " << Shown << " is Esc or Enter";
            continue;
        }
        EXPECT_NE(Key, 0) << Window << ": " << Shown << " has no Alt key";
        if (!Key)
            continue;
        const auto [It, New] = Seen.emplace(Key, Caption);
        EXPECT_TRUE(New) << Window << ": " << Shown << " and " << CorvelUtils::WideToUtf8(It->second) << " share Alt+"
                         << static_cast<char>(Key);
    }
}

inline std::vector<std::wstring> KeyedCaptions(const std::vector<CorvelWindowKit::TControlSpec>& Table)
{
    std::vector<std::wstring> Captions;
    for (const auto& C : Table)
        if (TakesAnAltKey(C.Kind))
            Captions.push_back(C.Text);
    return Captions;
}
