#include "PathText.h"

namespace CorvelUtils {

std::wstring IncludeTrailingPathDelimiter(std::wstring Path)
{
    if (!Path.empty() && !IsPathDelimiter(Path.back()))
        Path += L'\\';
    return Path;
}

std::wstring ExcludeTrailingPathDelimiter(std::wstring Path)
{
    while (Path.size() > 3 && IsPathDelimiter(Path.back()))
        Path.pop_back();
    return Path;
}

} // namespace CorvelUtils
