#pragma once
// What Windows renames and deletes when it next starts (the Session Manager's
// PendingFileRenameOperations): pairs of a source and a target, sources in the NT form
// "\??\C:\...", an empty target deleting its source. An older removal program had its own file
// and Corvel's folder deleted there; an installation made before that restart cancels those
// deletes, or the restart would take the new installation's files.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace CorvelInstaller {

struct TPendingRename {
    std::wstring Source;
    std::wstring Target; // empty: Source is deleted
    bool operator==(const TPendingRename&) const = default;
};

// The value's text (REG_MULTI_SZ, whose empty strings are the deletes' targets) as pairs.
std::vector<TPendingRename> ReadPendingRenames(std::wstring_view MultiString);
// The pairs as the value's text, with its final terminator.
std::wstring PendingRenamesText(const std::vector<TPendingRename>& Renames);
// Drops the deletes of Folder itself and of everything below it (letter case aside); renames
// are left alone. Returns how many were dropped.
std::size_t CancelDeletesUnder(std::vector<TPendingRename>& Renames, const std::wstring& Folder);

} // namespace CorvelInstaller
