#include "ExeLookup.h"
#include "PathText.h"
#include "TextConv.h"

#include "ExecuteCore.h"

namespace CorvelUtils {

std::wstring ExtractFileName(const std::wstring& Path)
{
    const auto Sep = Path.find_last_of(L"\\/:");
    return Sep == std::wstring::npos ? Path : Path.substr(Sep + 1);
}

namespace {

std::wstring JoinPath(const std::wstring& Folder, const std::wstring& Name)
{
    if (Folder.empty())
        return Name;
    // "C:" names the drive's current folder: the name follows without a delimiter.
    if (Folder.back() == L':')
        return Folder + Name;
    return IncludeTrailingPathDelimiter(Folder) + Name;
}

bool HasExtension(const std::wstring& FileName)
{
    const auto Dot = FileName.find_last_of(L'.');
    return Dot != std::wstring::npos && Dot > 0;
}

std::wstring SearchOnce(const std::wstring& FileName, const std::wstring& CurrentFolder,
                        const std::wstring& PathVariable, const std::function<bool(const std::wstring&)>& FileExists)
{
    if (!CurrentFolder.empty() && FileExists(JoinPath(CurrentFolder, FileName)))
        return JoinPath(CurrentFolder, FileName);
    for (std::wstring Folder : SplitText(PathVariable, L';')) {
        // PATH entries may be quoted when they hold a semicolon-free path with spaces.
        if (Folder.size() >= 2 && Folder.front() == L'"' && Folder.back() == L'"')
            Folder = Folder.substr(1, Folder.size() - 2);
        if (!Folder.empty() && FileExists(JoinPath(Folder, FileName)))
            return JoinPath(Folder, FileName);
    }
    return {};
}

} // namespace

std::wstring FindExecutableInFolders(const std::wstring& FileName, const std::wstring& CurrentFolder,
                                     const std::wstring& PathVariable,
                                     const std::function<bool(const std::wstring&)>& FileExists)
{
    if (FileName.empty())
        return {};
    std::wstring Found = SearchOnce(FileName, CurrentFolder, PathVariable, FileExists);
    if (Found.empty() && !HasExtension(FileName))
        Found = SearchOnce(FileName + L".exe", CurrentFolder, PathVariable, FileExists);
    return Found;
}

std::wstring FirstCapturedLine(const TStrings& SL)
{
    // The runner writes the opening marker, the output entry if anything was captured,
    // and the closing marker, in that order and as the list's last items.
    const std::size_t N = SL.Count();
    if (N < 3 || SL.Get(N - 1) != OUTPUT_CLOSE_MARKER || SL.Get(N - 3) != OUTPUT_OPEN_MARKER)
        return {};
    const std::wstring Entry = SL.Get(N - 2);
    const auto Eol = Entry.find_first_of(L"\r\n");
    return Eol == std::wstring::npos ? Entry : Entry.substr(0, Eol);
}

bool EnsureExePathWith(IExeLookupSystem& System, std::wstring& TargetPath, const std::wstring& DefaultPath,
                       TSearchFailure SearchFailure)
{
    if (System.FileExists(TargetPath))
        return true;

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
    TargetPath = System.FindDefaultExecutablePath(FileName);
    if (System.FileExists(TargetPath))
        return true;

    {
        TStringList SL;
        try {
            System.RunDriveSearch(L"where /r C:\\ " + FileName, SL);
        } catch (...) {
            if (SearchFailure == TSearchFailure::Raise)
                throw;
            TargetPath.clear();
            return false;
        }
        const std::wstring FirstLine = FirstCapturedLine(SL);
        if (!FirstLine.empty() && System.FileExists(FirstLine)) {
            TargetPath = FirstLine;
            return true;
        }
    }

    TargetPath.clear();
    return false;
}

} // namespace CorvelUtils
