#pragma once
// Making a path point at an existing VirtualBox program, found only where administrators decide
// what lies there: the default path, VirtualBox's folder below Program Files (wherever Windows
// keeps it) and the folder VirtualBox's installer recorded for itself. A path kept in a setting
// counts only when it names one of these places: an older starter searched PATH and the whole
// drive, and may have stored a copy that another account put there. Never the current folder,
// PATH or a drive search.
#include <string>
#include <vector>

namespace CorvelUtils {

class IExeLookupSystem {
public:
    virtual ~IExeLookupSystem() = default;
    // True when Path names an existing file; a folder does not count.
    virtual bool FileExists(const std::wstring& Path) = 0;
    // The folder VirtualBox's installer recorded for itself; empty when there is none.
    virtual std::wstring RecordedVirtualBoxFolder() { return {}; }
    // The Program Files folder, wherever Windows keeps it; empty when the system names none.
    virtual std::wstring ProgramFilesFolder() { return {}; }
    // Whether A and B name the same place as Windows compares paths.
    virtual bool SamePath(const std::wstring& A, const std::wstring& B) { return A == B; }
};

// What follows the last path separator or drive colon.
std::wstring ExtractFileName(const std::wstring& Path);

// The places DefaultPath's program may be taken from, in the order they are tried.
std::vector<std::wstring> TrustedProgramPlaces(IExeLookupSystem& System, const std::wstring& DefaultPath);

// Leaves TargetPath naming an existing program file at one of its trusted places and returns
// true, or empties it and returns false. A TargetPath elsewhere is replaced, even when a file is
// there.
bool EnsureExePathWith(IExeLookupSystem& System, std::wstring& TargetPath, const std::wstring& DefaultPath);

} // namespace CorvelUtils
