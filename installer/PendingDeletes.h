#pragma once
// What Windows renames and deletes when it next starts (the Session Manager's
// PendingFileRenameOperations): pairs of a source and a target, sources in the NT form
// "\??\C:\...", an empty target deleting its source. An older removal program had its own file
// and Corvel's folder deleted there; an installation made before that restart cancels those
// deletes, or the restart would take the new installation's files. The list is other programs'
// too: whatever is not cancelled stays exactly as it stood, however it was written.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace CorvelInstaller {

struct TPendingRewrite {
    std::size_t Cancelled = 0;
    // The value's new text; none when nothing but terminators is left (the value goes).
    std::optional<std::wstring> Text;
};

// Drops the deletes of Folder itself and of everything below it (letter case aside) from the
// value's text (REG_MULTI_SZ): the pairs at their places, source first, whose target is empty.
// Renames, pairs with an empty source, a last source without its target and the terminators are
// kept to the character.
TPendingRewrite CancelDeletesUnder(std::wstring_view MultiString, const std::wstring& Folder);

// The value as read: absent, or its text.
struct TPendingValue {
    bool Exists = false;
    std::wstring Text;
};

// Cancels the deletes below Folder in the list that Read reads (none: it cannot be read) and
// Write writes (a text, or none to delete the value; false when that fails). Before writing, the
// list is read again: one that another program changed meanwhile is not written over, and the
// answer is none, as it is for a list that cannot be read or written. Otherwise how many deletes
// were cancelled.
std::optional<std::size_t> CancelPendingDeletes(const std::function<std::optional<TPendingValue>()>& Read,
                                                const std::function<bool(const std::optional<std::wstring>&)>& Write,
                                                const std::wstring& Folder);

} // namespace CorvelInstaller
