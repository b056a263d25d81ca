#pragma once
#include <optional>
#include <string>

namespace CorvelUtils {

// When a command line starts with the bare name of a Windows tool that the system folder
// holds (cmd, msiexec, where), the file name under which to run it from that folder.
// Process creation would otherwise look in the program's folder and the current folder
// first, where anybody may have planted a file of that name.
std::optional<std::wstring> SystemToolFileName(const std::wstring& CommandLine);

// The program of a command line that starts with a quoted full path ("C:\...\x.exe" ...), to be
// started as exactly that file, with no search and no shell; empty for any other line.
std::wstring QuotedFullPathAtStart(const std::wstring& CommandLine);

} // namespace CorvelUtils
