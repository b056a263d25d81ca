#pragma once
// Paths as the elevated installer must treat them: made absolute, checked on an open handle,
// named so that nobody can guess them, and folders judged by who may change them.
#include <string>

namespace CorvelInstaller {

// Path made absolute, without a trailing delimiter (".." and "." resolved).
std::wstring FullPath(const std::wstring& Path);
// Where the file or folder open as Handle really is, in the ordinary form ("C:\...").
std::wstring FinalPathOf(void* Handle);
// The same path, as Windows compares paths: without regard to letter case.
bool SamePath(const std::wstring& A, const std::wstring& B);
// The Windows folder's Temp, found through the system, never through a variable the user can set.
std::wstring WindowsTempFolder();
// Sixteen hex digits from the system's random number generator; raises when it fails.
std::wstring RandomHex();
// Empty when no account but the administrators' (and this one's) may rename, replace, redirect
// or change the rights of Folder or any folder on the way to it; otherwise why.
std::wstring UnsafeFolder(const std::wstring& Folder);

} // namespace CorvelInstaller
