#pragma once
// UTF-8 <-> wide text. Wide strings are UTF-16 on Windows and UTF-32 elsewhere;
// both directions handle either so the same code is tested natively.
#include <string>
#include <string_view>

namespace CorvelUtils {

std::wstring Utf8ToWide(std::string_view Utf8);
std::string WideToUtf8(std::wstring_view Wide);

} // namespace CorvelUtils
