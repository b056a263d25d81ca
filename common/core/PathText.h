#pragma once
// Path delimiters in path text: the one place that says what a delimiter is and how a folder
// gains or loses its trailing one.
#include <string>

namespace CorvelUtils {

inline bool IsPathDelimiter(wchar_t C) { return C == L'\\' || C == L'/'; }

// Path with one trailing "\" added when it does not end with a delimiter already (an empty
// path stays empty).
std::wstring IncludeTrailingPathDelimiter(std::wstring Path);

// Path without its trailing delimiters, except that a drive's root ("C:\") keeps its own.
std::wstring ExcludeTrailingPathDelimiter(std::wstring Path);

// True for a path that names its drive or share and the whole way from its root ("C:\...",
// "\\server\share\...", "\\?\C:\..."); false for one that depends on a current folder
// ("tool.exe", "..\tool.exe", "\tool.exe", "C:tool.exe").
bool IsAbsolutePath(const std::wstring& Path);

// True for a path that names another computer's share (\\server\share, \\?\UNC\server\share).
// A drive letter mapped to a share is not known from the text.
bool IsNetworkPath(const std::wstring& Path);

} // namespace CorvelUtils
