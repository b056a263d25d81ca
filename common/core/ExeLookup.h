#pragma once
// Making a path point at an existing program file: the path as given, the default path, the
// folder VirtualBox recorded for itself, the current folder and PATH, and finally a search of
// drive C with `where`.
#include "CorvelStrings.h"

#include <functional>
#include <string>

namespace CorvelUtils {

class IExeLookupSystem {
public:
    virtual ~IExeLookupSystem() = default;
    // True when Path names an existing file; a folder does not count.
    virtual bool FileExists(const std::wstring& Path) = 0;
    // The current folder, then each PATH folder in order; empty when nothing matches.
    virtual std::wstring FindDefaultExecutablePath(const std::wstring& FileName) = 0;
    // Runs the drive search through the command runner into SL; may raise.
    virtual void RunDriveSearch(const std::wstring& CommandLine, TStrings& SL) = 0;
    // The folder VirtualBox's installer recorded for itself; empty when there is none.
    virtual std::wstring RecordedVirtualBoxFolder() { return {}; }
};

// What follows the last path separator or drive colon.
std::wstring ExtractFileName(const std::wstring& Path);

// The search of FindDefaultExecutablePath over a current folder and a PATH value.
std::wstring FindExecutableInFolders(const std::wstring& FileName, const std::wstring& CurrentFolder,
                                     const std::wstring& PathVariable,
                                     const std::function<bool(const std::wstring&)>& FileExists);

// The first line of the output that the runner framed between its markers; empty when
// the command captured nothing.
std::wstring FirstCapturedLine(const TStrings& SL);

// What a drive search that cannot be run means: a failure that passes through (the installer
// reports it as a failed stage), or nothing found (the starter, which has no way to report it
// before its window exists).
enum class TSearchFailure { Raise, NotFound };

bool EnsureExePathWith(IExeLookupSystem& System, std::wstring& TargetPath, const std::wstring& DefaultPath,
                       TSearchFailure SearchFailure = TSearchFailure::Raise);

} // namespace CorvelUtils
