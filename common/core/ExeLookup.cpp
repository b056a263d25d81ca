/*
 * Settles a caller's path against an ordered list of candidates built from the default path. A
 * path already set survives only when it matches a candidate and its file exists; otherwise the
 * first candidate that exists replaces it. File, folder and path comparison questions go through
 * the IExeLookupSystem passed in.
 */
#include "ExeLookup.h"
#include "PathText.h"
#include "ProductFacts.h"

namespace CorvelUtils {

std::wstring ExtractFileName(const std::wstring& Path)
{
    // The colon makes "C:a.exe" yield "a.exe"; a path ending in a separator yields an empty name.
    const auto Sep = Path.find_last_of(L"\\/:");
    return Sep == std::wstring::npos ? Path : Path.substr(Sep + 1);
}

std::vector<std::wstring> TrustedProgramPlaces(IExeLookupSystem& System, const std::wstring& DefaultPath)
{
    const std::wstring FileName = ExtractFileName(DefaultPath);
    std::vector<std::wstring> Places{DefaultPath};
    // Skips a place already listed, so the earlier entry keeps its rank and DefaultPath stays
    // first.
    auto Add = [&](const std::wstring& Place) {
        for (const auto& Known : Places)
            if (System.SamePath(Known, Place))
                return;
        Places.push_back(Place);
    };
    if (const std::wstring ProgramFiles = System.ProgramFilesFolder(); !ProgramFiles.empty())
        Add(IncludeTrailingPathDelimiter(ProgramFiles) + CorvelFacts::VIRTUALBOX_IN_PROGRAM_FILES + FileName);
    if (const std::wstring Recorded = System.RecordedVirtualBoxFolder(); !Recorded.empty())
        Add(IncludeTrailingPathDelimiter(Recorded) + FileName);
    return Places;
}

bool EnsureExePathWith(IExeLookupSystem& System, std::wstring& TargetPath, const std::wstring& DefaultPath)
{
    const std::vector<std::wstring> Places = TrustedProgramPlaces(System, DefaultPath);
    // A relative path names a place only through the current folder, and the program would be
    // looked for elsewhere again when it is started.
    if (IsAbsolutePath(TargetPath))
        for (const auto& Place : Places)
            if (System.SamePath(TargetPath, Place) && System.FileExists(TargetPath))
                return true;
    for (const auto& Place : Places)
        if (System.FileExists(Place)) {
            TargetPath = Place;
            return true;
        }
    // Emptied so that a rejected path cannot be used by a caller.
    TargetPath.clear();
    return false;
}

} // namespace CorvelUtils
