/*
 * Judges, from facts its caller has already read, whether anyone but an administrator could change
 * a folder, a folder above it, or a key. FoldersOnTheWay splits a path into the folders to look
 * at, and UnsafeBecause goes through their facts from the root down and returns the first reason
 * for a refusal, or an empty text. KeyUnsafeBecause does the same for a single key. Both rest on
 * IsTrustedSid, which accepts the installer's own account only when that account has no unelevated
 * twin.
 */
#include "FolderSafety.h"

#include "PathText.h"

#include <cwctype>

namespace CorvelInstaller {

namespace {

const wchar_t* const ADMINISTRATOR_SIDS[] = {
    L"S-1-5-18",                                                       // SYSTEM
    L"S-1-5-32-544",                                                   // BUILTIN\Administrators
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464", // TrustedInstaller
};
// Stands for whoever owns the object. UnsafeBecause passes over its entries because the owner has
// been judged by then.
const std::wstring OWNER_RIGHTS_SID = L"S-1-3-4";

bool SameSid(const std::wstring& A, const std::wstring& B)
{
    if (A.size() != B.size())
        return false;
    for (std::size_t I = 0; I < A.size(); ++I)
        if (std::towupper(A[I]) != std::towupper(B[I]))
            return false;
    return true;
}

} // namespace

// True when the same account also runs programs with fewer rights, so that being its property does
// not keep a folder from them. SYSTEM and a token that is not the full half of a split pair have
// no such twin.
bool HasUnelevatedTwin(const TTokenFacts& Facts)
{
    if (Facts.IsSystem || !Facts.FullHalfOfSplit)
        return false;
    // An other half that cannot be read is taken for what Windows makes it: filtered.
    return !Facts.TwinRead || !Facts.TwinHasAdministrators || Facts.TwinIntegrity < HIGH_INTEGRITY;
}

namespace {

// An empty own Sid matches nothing, so an account that is unknown is never taken for the
// installer's.
bool IsOwnSid(const std::wstring& Sid, const TOwnAccount& Own) { return !Own.Sid.empty() && SameSid(Sid, Own.Sid); }

// Who an untrusted Sid is, for a refusal: the installer's own account (then it has an unelevated
// twin) or, in Others' words, anybody else.
std::wstring Stranger(const std::wstring& Sid, const TOwnAccount& Own, const wchar_t* Others)
{
    return IsOwnSid(Sid, Own) ? L"the installer's own account, which also runs programs without administrator rights"
                              : Others;
}

} // namespace

bool IsTrustedSid(const std::wstring& Sid, const TOwnAccount& Own)
{
    for (const wchar_t* Admin : ADMINISTRATOR_SIDS)
        if (SameSid(Sid, Admin))
            return true;
    return !Own.HasUnelevatedTwin && IsOwnSid(Sid, Own);
}

std::vector<std::wstring> FoldersOnTheWay(const std::wstring& Folder)
{
    const std::wstring Path = CorvelUtils::ExcludeTrailingPathDelimiter(Folder);
    std::size_t RootEnd = 0;
    if (Path.size() >= 2 && Path[1] == L':' && std::iswalpha(Path[0]))
        RootEnd = 2;
    else if (Path.rfind(L"\\\\", 0) == 0 && Path.rfind(L"\\\\?\\", 0) != 0 && Path.rfind(L"\\\\.\\", 0) != 0) {
        // \\server\share
        const auto Server = Path.find(L'\\', 2);
        // A separator found at index 2 means an empty server name.
        if (Server == std::wstring::npos || Server == 2)
            return {};
        const auto Share = Path.find(L'\\', Server + 1);
        RootEnd = Share == std::wstring::npos ? Path.size() : Share;
        if (RootEnd == Server + 1)
            return {};
    } else {
        return {};
    }
    std::vector<std::wstring> Folders{Path.substr(0, RootEnd) + L"\\"};
    for (std::size_t Start = RootEnd + 1; Start < Path.size();) {
        auto End = Path.find(L'\\', Start);
        if (End == std::wstring::npos)
            End = Path.size();
        // Doubled separators leave an empty part, which adds no folder.
        if (End > Start)
            Folders.push_back(Path.substr(0, End));
        Start = End + 1;
    }
    return Folders;
}

std::wstring UnsafeBecause(const std::vector<TFolderSecurity>& Chain, const TOwnAccount& Own)
{
    if (Chain.empty())
        return L"The selected folder is not on a drive or share that the installer can check.";
    for (const auto& Folder : Chain) {
        const std::wstring Named = L"\"" + Folder.Path + L"\"";
        if (!Folder.Readable)
            return L"The access rights of " + Named + L" could not be read.";
        // A drive's or share's root is the volume itself, never a link that can be re-pointed.
        if (Folder.IsLink && &Folder != &Chain.front())
            return Named + L" is a link to another place, which can be pointed elsewhere.";
        // An owner can rewrite the access list whatever it says, so the owner is judged before the
        // entries.
        if (!IsTrustedSid(Folder.Owner, Own))
            return Named + L" belongs to " + Stranger(Folder.Owner, Own, L"an account that is not an administrator") +
                   L".";
        if (!Folder.HasAccessList)
            return Named + L" has no access list: every account may change it.";
        for (const auto& Entry : Folder.Entries) {
            // Entries that deny grant nothing, and inherit-only entries apply to what lies inside,
            // not to this folder.
            if (!Entry.Allows || Entry.InheritOnly || (Entry.Mask & REPLACING_RIGHTS) == 0)
                continue;
            if (IsTrustedSid(Entry.Sid, Own) || SameSid(Entry.Sid, OWNER_RIGHTS_SID))
                continue;
            return Named + L" may be renamed, replaced or given other rights by " +
                   Stranger(Entry.Sid, Own, L"accounts that are not administrators") + L".";
        }
    }
    return L"";
}

// The reasons lack a capital and a full stop, to be set into a caller's sentence. Inherit-only
// entries and those for the owner's rights count here too, unlike in UnsafeBecause.
std::wstring KeyUnsafeBecause(const TFolderSecurity& Key, const TOwnAccount& Own)
{
    if (!Key.Readable)
        return L"its access rights could not be read";
    if (!IsTrustedSid(Key.Owner, Own))
        return L"it belongs to " + Stranger(Key.Owner, Own, L"an account that is not an administrator");
    if (!Key.HasAccessList)
        return L"it has no access list: every account may change it";
    for (const auto& Entry : Key.Entries)
        if (Entry.Allows && (Entry.Mask & KEY_CHANGING_RIGHTS) && !IsTrustedSid(Entry.Sid, Own))
            return Stranger(Entry.Sid, Own, L"accounts that are not administrators") + L" may change it";
    return L"";
}

} // namespace CorvelInstaller
