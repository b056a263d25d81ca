#pragma once
// Making a path point at an existing VirtualBox program: the path as given (the user's own
// setting), the default path, and the folder VirtualBox's installer recorded for itself; only
// places the user or administrators chose. Never the current folder, PATH or a drive search,
// where another account could have put a file of that name.
#include <string>

namespace CorvelUtils {

class IExeLookupSystem {
public:
    virtual ~IExeLookupSystem() = default;
    // True when Path names an existing file; a folder does not count.
    virtual bool FileExists(const std::wstring& Path) = 0;
    // The folder VirtualBox's installer recorded for itself; empty when there is none.
    virtual std::wstring RecordedVirtualBoxFolder() { return {}; }
};

// What follows the last path separator or drive colon.
std::wstring ExtractFileName(const std::wstring& Path);

// Leaves TargetPath naming an existing program file and returns true, or empties it and
// returns false.
bool EnsureExePathWith(IExeLookupSystem& System, std::wstring& TargetPath, const std::wstring& DefaultPath);

} // namespace CorvelUtils
