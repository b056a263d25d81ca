/*
 * Maps a path to its volume root, testing for a drive letter first: "c:data" gives "C:\",
 * "\\server\share" gives nothing, and "data" gives "\".
 */
#include "DiskRoot.h"
#include "PathText.h"

namespace CorvelUtils {

std::optional<std::wstring> DiskRootOf(const std::wstring& Fn)
{
    if (Fn.size() >= 2 && Fn[1] == L':') {
        wchar_t Drive = Fn[0];
        if (Drive >= L'a' && Drive <= L'z')
            Drive = static_cast<wchar_t>(Drive - L'a' + L'A');
        return std::wstring{Drive, L':', L'\\'};
    }
    if (Fn.size() >= 2 && IsPathDelimiter(Fn[0]) && IsPathDelimiter(Fn[1]))
        return std::nullopt;
    return std::wstring(L"\\");
}

} // namespace CorvelUtils
