#pragma once
// The Alt keys of captions: "&Next >" is pressed with Alt+N and shows an underlined N; "&&" is
// an ampersand. Portable, so windows' keys are checked from their tables without Windows.
#include <string>

namespace CorvelWindowKit {

// The upper-case key a caption's '&' marks, or 0 when it marks none.
wchar_t MnemonicOf(const std::wstring& Caption);
// The caption as it reads on the screen: its marks taken out, "&&" a single '&'.
std::wstring WithoutMnemonic(const std::wstring& Caption);
// Words shown as a link's one link: the text a SysLink control takes ('<' and '>' in them would
// end the markup, so they are left out).
std::wstring LinkMarkup(const std::wstring& Words);
// A link control's text as it reads on the screen: its markup's tags taken out.
std::wstring WithoutLinkMarkup(const std::wstring& Text);

} // namespace CorvelWindowKit
