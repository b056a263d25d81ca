#pragma once
// Finding VirtualBox's programs: only where administrators decide what lies there.

#include <string>

namespace CorvelUtils {

// Leaves TargetPath naming an existing program file (the given path, the default path or the
// folder VirtualBox recorded) and returns true, or empties it and returns false.
bool EnsureExePath(std::wstring& TargetPath, const std::wstring& DefaultPath);

// The folder VirtualBox's installer recorded for itself (HKLM, 64-bit view); empty when none.
std::wstring RecordedVirtualBoxFolder();

} // namespace CorvelUtils
