#pragma once
// Finding VirtualBox's programs: only where administrators decide what lies there.

#include <string>

namespace CorvelUtils {

// Leaves TargetPath naming an existing program file at one of its trusted places (the default
// path, VirtualBox's folder below Program Files, the folder VirtualBox recorded) and returns
// true, or empties it and returns false; a TargetPath elsewhere is replaced.
bool EnsureExePath(std::wstring& TargetPath, const std::wstring& DefaultPath);

// The folder VirtualBox's installer recorded for itself (HKLM, 64-bit view); empty when none.
std::wstring RecordedVirtualBoxFolder();

} // namespace CorvelUtils
