#pragma once
// The installer's working folder: making it, emptying and removing it without ever following a
// link, and keeping other unelevated programs out of it. Each operation answers with an empty
// text when it succeeded, else with a sentence for the status log saying what failed and why.
#include <string>

namespace CorvelInstaller {

// Deletes everything inside Folder, and Folder itself when RemoveFolder. A link (junction,
// symbolic link, other reparse point) is removed as a link; what it points to is never
// touched. Stops at the first entry that cannot be deleted.
std::wstring DeleteDirectory(const std::wstring& Folder, bool RemoveFolder);

// Full control for Administrators and SYSTEM, read and execute for the current user,
// nothing inherited from above.
std::wstring ProtectFolder(const std::wstring& Folder);

} // namespace CorvelInstaller
