/*
 * Tries the given path, the default and the recorded VirtualBox folder in that order and keeps the
 * first that names an existing file, emptying the path when none does.
 */
#include "ExeLookup.h"
#include "PathText.h"

namespace CorvelUtils {

std::wstring ExtractFileName(const std::wstring& Path)
{
    const auto Sep = Path.find_last_of(L"\\/:");
    return Sep == std::wstring::npos ? Path : Path.substr(Sep + 1);
}

bool EnsureExePathWith(IExeLookupSystem& System, std::wstring& TargetPath, const std::wstring& DefaultPath)
{
    if (System.FileExists(TargetPath))
        return true;

    // A path equal to the default has just been looked up, so it is not tried twice.
    if (TargetPath != DefaultPath && System.FileExists(DefaultPath)) {
        TargetPath = DefaultPath;
        return true;
    }

    const std::wstring FileName = ExtractFileName(DefaultPath);
    if (const std::wstring Recorded = System.RecordedVirtualBoxFolder(); !Recorded.empty()) {
        const std::wstring Candidate = IncludeTrailingPathDelimiter(Recorded) + FileName;
        if (System.FileExists(Candidate)) {
            TargetPath = Candidate;
            return true;
        }
    }
    TargetPath.clear();
    return false;
}

} // namespace CorvelUtils
