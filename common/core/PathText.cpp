#include "PathText.h"

namespace CorvelUtils {

std::wstring IncludeTrailingPathDelimiter(std::wstring Path)
{
    // "C:/a/" is left as it is, while "C:/a" becomes "C:/a\".
    if (!Path.empty() && !IsPathDelimiter(Path.back()))
        Path += L'\\';
    return Path;
}

std::wstring ExcludeTrailingPathDelimiter(std::wstring Path)
{
    // The length of "C:\" is the floor: "C:\a\\" shrinks to "C:\a", but "C:\" is not touched.
    while (Path.size() > 3 && IsPathDelimiter(Path.back()))
        Path.pop_back();
    return Path;
}

bool IsAbsolutePath(const std::wstring& Path)
{
    const bool Drive = Path.size() >= 3 &&
                       ((Path[0] >= L'A' && Path[0] <= L'Z') || (Path[0] >= L'a' && Path[0] <= L'z')) &&
                       Path[1] == L':' && IsPathDelimiter(Path[2]);
    return Drive || (Path.size() >= 3 && IsPathDelimiter(Path[0]) && IsPathDelimiter(Path[1]));
}

bool IsNetworkPath(const std::wstring& Path)
{
    if (Path.size() < 3 || !IsPathDelimiter(Path[0]) || !IsPathDelimiter(Path[1]))
        return false;
    // The local namespaces: "\\?\C:\...", "\\.\PhysicalDrive0", except their UNC branch.
    if ((Path[2] == L'?' || Path[2] == L'.') && (Path.size() == 3 || IsPathDelimiter(Path[3]))) {
        std::wstring Branch = Path.substr(4, 4);
        for (wchar_t& C : Branch)
            C = (C >= L'a' && C <= L'z') ? static_cast<wchar_t>(C - L'a' + L'A') : C;
        return Branch.size() == 4 && Branch.compare(0, 3, L"UNC") == 0 && IsPathDelimiter(Branch[3]);
    }
    return true;
}

} // namespace CorvelUtils
