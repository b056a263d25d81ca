#pragma once
// The environment the elevated installer gives the programs it starts: the machine's own
// variables (which only administrators write), the system's folders, and a temporary folder of
// the installer's; nothing of the user's environment, which the user can set to anything
// (HKCU\Environment, or the command prompt the installer was started from).
#include <string>
#include <utility>
#include <vector>

namespace CorvelUtils {

using TVariables = std::vector<std::pair<std::wstring, std::wstring>>;

struct TSystemEnvironment {
    std::wstring WindowsFolder;  // C:\Windows
    std::wstring SystemFolder;   // C:\Windows\System32
    TVariables MachineVariables; // as stored, %NAME% references unexpanded
    TVariables Folders;          // SystemDrive, ProgramFiles, ProgramData, ... from the system
};

// The variables, sorted by name without regard to case: the machine's variables with their
// references to known names expanded, the system's folders, SystemRoot, windir and ComSpec
// from the system, and TEMP and TMP set to TempFolder.
TVariables ChildEnvironment(const TSystemEnvironment& System, const std::wstring& TempFolder);

// The block CreateProcess takes: NAME=VALUE entries, each ended by a NUL, and a final NUL.
std::wstring EnvironmentBlock(const TVariables& Variables);

} // namespace CorvelUtils
