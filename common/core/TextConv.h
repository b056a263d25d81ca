#pragma once
// UTF-8 <-> wide text. Wide strings are UTF-16 on Windows and UTF-32 elsewhere;
// both directions handle either so the same code is tested natively.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace CorvelUtils {

std::wstring Utf8ToWide(std::string_view Utf8);
std::string WideToUtf8(std::wstring_view Wide);

// The decimal digits of N, with a minus sign when negative. (std::to_wstring formats through
// the C library's wide printf, which would add some 30 KB of formatting code to each program.)
std::wstring DecimalText(long long N);
// The same, at least Width digits wide with leading zeros.
std::wstring DecimalText(long long N, int Width);

// A whole number of milliseconds written in decimal digits alone, at most Limit; nothing for
// any other text.
std::optional<unsigned> ParseMilliseconds(std::wstring_view Text, unsigned Limit);

// Text with every bare line feed turned into CR LF, as edit controls and Windows' text files want.
std::wstring WithCrLf(std::wstring_view Text);

// Text in lower case, character by character, for names Windows compares without case.
std::wstring LowerCase(std::wstring Text);

// The pieces of Text between the Delimiter characters, empty ones included: "a;;b" gives
// "a", "", "b", and "" gives one empty piece.
std::vector<std::wstring> SplitText(std::wstring_view Text, wchar_t Delimiter);

} // namespace CorvelUtils
