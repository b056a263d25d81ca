#pragma once
// The installer's working folder: where it lives, making it, emptying and removing it
// without ever following a link, and keeping other unelevated programs out of it.
#include <string>

namespace CorvelInstaller {

// Deletes everything inside Folder, and Folder itself when RemoveFolder. A link (junction,
// symbolic link, other reparse point) is removed as a link; what it points to is never
// touched. Stops at the first entry that cannot be deleted; returns false then.
bool DeleteDirectory(const std::wstring& Folder, bool RemoveFolder);

// Full control for Administrators and SYSTEM, read and execute for the current user,
// nothing inherited from above. False when the file system keeps no access lists.
bool ProtectFolder(const std::wstring& Folder);

} // namespace CorvelInstaller
