#pragma once
// UTF-8 <-> wide text. Wide strings are UTF-16 on Windows and UTF-32 elsewhere;
// both directions handle either so the same code is tested natively.
#include <string>
#include <string_view>

namespace CorvelUtils {

std::wstring Utf8ToWide(std::string_view Utf8);
std::string WideToUtf8(std::wstring_view Wide);

// The decimal digits of N, with a minus sign when negative. (std::to_wstring formats through
// the C library's wide printf, which would add some 30 KB of formatting code to each program.)
std::wstring DecimalText(long long N);
// The same, at least Width digits wide with leading zeros.
std::wstring DecimalText(long long N, int Width);

} // namespace CorvelUtils
