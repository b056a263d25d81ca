/*
 * Decides from plain data whether a folder, file or registry key can be changed by anyone but
 * administrators, and puts each refusal into words for the user. NotOnALocalDriveBecause judges
 * the path's text and its drive's type. FoldersOnTheWay splits a path into the chain, root first,
 * whose owners and access lists UnsafeBecause then goes through. OthersMayChange and
 * KeyUnsafeBecause apply stricter variants to a single object. All three rest on IsTrustedSid,
 * which takes the installer's own account as trusted or as a stranger according to TOwnAccount. An
 * empty string means no objection throughout.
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
// Owner Rights: an entry for it applies to whoever owns the object, so it is harmless only once
// the owner itself has been found trusted.
const std::wstring OWNER_RIGHTS_SID = L"S-1-3-4";

// Letter case is ignored, so "s-1-5-18" matches SYSTEM; the lengths must agree before the
// characters are compared.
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

// Doubt counts against the account: a split token has a twin to fear unless the other half was
// read, holds Administrators and has at least high integrity. With Administrators at 0x2000 the
// answer is true, at 0x3000 false.
bool HasUnelevatedTwin(const TTokenFacts& Facts)
{
    if (Facts.IsSystem || !Facts.FullHalfOfSplit)
        return false;
    // An other half that cannot be read is taken for what Windows makes it: filtered.
    return !Facts.TwinRead || !Facts.TwinHasAdministrators || Facts.TwinIntegrity < HIGH_INTEGRITY;
}

namespace {

// An empty own Sid matches nothing; otherwise an account that could not be named would equal an
// owner that is empty too.
bool IsOwnSid(const std::wstring& Sid, const TOwnAccount& Own) { return !Own.Sid.empty() && SameSid(Sid, Own.Sid); }

// Who an untrusted Sid is, for a refusal: the installer's own account (then it has an unelevated
// twin) or, in Others' words, anybody else.
std::wstring Stranger(const std::wstring& Sid, const TOwnAccount& Own, const wchar_t* Others)
{
    // Callers come here only after IsTrustedSid has said no, so a match with the own account means
    // that it has an unelevated twin.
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
    if (!(Path.size() >= 2 && Path[1] == L':' && std::iswalpha(Path[0])))
        return {};
    std::vector<std::wstring> Folders{Path.substr(0, 2) + L"\\"};
    // Start is 3, just past "C:\". For "C:\Windows\Temp" the separator is found at 10, giving
    // "C:\Windows", and the next round runs to the end and gives the whole path. A drive's root
    // alone never enters the loop.
    for (std::size_t Start = 3; Start < Path.size();) {
        auto End = Path.find(L'\\', Start);
        if (End == std::wstring::npos)
            End = Path.size();
        // A doubled separator leaves an empty name between the two, which adds no folder.
        if (End > Start)
            Folders.push_back(Path.substr(0, End));
        Start = End + 1;
    }
    return Folders;
}

namespace {

bool IsSeparator(wchar_t C) { return C == L'\\' || C == L'/'; }

bool HasDriveLetter(const std::wstring& Text)
{
    // The bound of 0x80 keeps out letters beyond ASCII, which iswalpha may accept in some locales
    // but which name no drive.
    return Text.size() >= 2 && Text[1] == L':' && Text[0] < 0x80 && std::iswalpha(Text[0]);
}

} // namespace

bool IsFullPathText(const std::wstring& Text)
{
    return (HasDriveLetter(Text) && Text.size() >= 3 && IsSeparator(Text[2])) ||
           (Text.size() >= 2 && IsSeparator(Text[0]) && IsSeparator(Text[1]));
}

std::wstring NotOnALocalDriveBecause(const std::wstring& Folder,
                                     const std::function<TDriveType(const std::wstring& Root)>& DriveType)
{
    const std::wstring Named = L"\"" + Folder + L"\"";
    const std::wstring OwnDrives = L" The installer works only in folders on this PC's own fixed drives, such as C:\\.";
    // Tested before the drive letter, so that shares and device paths get their own wording and
    // DriveType is never asked about them.
    if (Folder.size() >= 2 && IsSeparator(Folder[0]) && IsSeparator(Folder[1])) {
        // \\?\C:\... and \\.\C:\... name a drive too, but past the rules the system applies to
        // paths; \\?\UNC\... and \\localhost\C$ are shares all the same.
        const bool Device = Folder.size() >= 4 && (Folder[2] == L'?' || Folder[2] == L'.') && IsSeparator(Folder[3]);
        // In "\\?\UNC\server" the letters stand at 4 to 6 and a separator at 7, so it is reported
        // as a network path. "\\?\UNCLE\x" has an L at 7 and stays a device path.
        const bool DeviceShare = Device && Folder.size() >= 8 && IsSeparator(Folder[7]) &&
                                 std::towupper(Folder[4]) == L'U' && std::towupper(Folder[5]) == L'N' &&
                                 std::towupper(Folder[6]) == L'C';
        if (Device && !DeviceShare)
            return Named + L" is a device path (\\\\?\\ or \\\\.\\), not a folder on a drive." + OwnDrives;
        return Named + L" is on another computer (a network path)." + OwnDrives;
    }
    if (!HasDriveLetter(Folder) || Folder.size() < 3 || !IsSeparator(Folder[2]))
        return Named + L" is not a full path." + OwnDrives;
    const std::wstring Root = Folder.substr(0, 2) + L"\\";
    switch (DriveType(Root)) {
    case TDriveType::Fixed:
    case TDriveType::RamDisk:
        return L"";
    case TDriveType::Remote:
        return Named + L" is on a network drive, which is another computer's." + OwnDrives;
    case TDriveType::Removable:
        return Named + L" is on a removable drive, which can be swapped while the installer works." + OwnDrives;
    case TDriveType::CdRom:
        return Named + L" is on a CD or DVD drive." + OwnDrives;
    case TDriveType::NoRoot:
        return Named + L" is on a drive that this PC does not have." + OwnDrives;
    case TDriveType::Unknown:
        break;
    }
    return Named + L" is on a drive whose kind Windows cannot tell." + OwnDrives;
}

std::wstring OnANetworkDeviceText(const std::wstring& Folder)
{
    return L"\"" + Folder +
           L"\" is on a network device, which is another computer's. The installer works only in folders on this "
           L"PC's own fixed drives, such as C:\\.";
}

// Stops at the first folder that breaks a rule, so the sentence names the one nearest the root. An
// empty chain is refused, since nothing was checked.
std::wstring UnsafeBecause(const std::vector<TFolderSecurity>& Chain, const TOwnAccount& Own)
{
    if (Chain.empty())
        return L"The selected folder is not on a drive that the installer can check.";
    for (const auto& Folder : Chain) {
        const std::wstring Named = L"\"" + Folder.Path + L"\"";
        // Must come first: without a successful read, the owner and entries below say nothing
        // about the folder.
        if (!Folder.Readable)
            return L"The access rights of " + Named + L" could not be read.";
        // A drive's or share's root is the volume itself, never a link that can be re-pointed.
        if (Folder.IsLink && &Folder != &Chain.front())
            return Named + L" is a link to another place, which can be pointed elsewhere.";
        // The owner is tested apart from the entries because Windows lets an owner rewrite the
        // access list even when no entry grants it.
        if (!IsTrustedSid(Folder.Owner, Own))
            return Named + L" belongs to " + Stranger(Folder.Owner, Own, L"an account that is not an administrator") +
                   L".";
        // A missing list grants everything to everybody, while a list with no entries grants
        // nothing and passes the loop below.
        if (!Folder.HasAccessList)
            return Named + L" has no access list: every account may change it.";
        for (const auto& Entry : Folder.Entries) {
            // Only rights that could swap the folder matter for a parent. An entry for ordinary
            // users with mask 0x4 (add a folder) passes; one with 0x40 (delete children) is
            // refused.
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

std::wstring OthersMayChange(const TFolderSecurity& Entry, const TOwnAccount& Own)
{
    // Entry is the front of this one-item chain, so the link rule does not apply to it;
    // WhyLeftAlone tests IsLink itself beforehand.
    if (std::wstring Why = UnsafeBecause({Entry}, Own); !Why.empty())
        return Why;
    constexpr std::uint32_t WRITING_RIGHTS = REPLACING_RIGHTS | 0x2 /* add a file, write */ |
                                             0x4 /* add a folder, append */ | 0x10 /* extended attributes */ |
                                             0x100 /* attributes */ | 0x40000000 /* generic write */;
    // InheritOnly is not looked at, since such entries reach what is made inside later. An
    // inherit-only 0x2 for ordinary users passes the parent's rule above but is refused here, and
    // Owner Rights gets no exception either.
    for (const auto& Right : Entry.Entries)
        if (Right.Allows && (Right.Mask & WRITING_RIGHTS) && !IsTrustedSid(Right.Sid, Own))
            return L"\"" + Entry.Path + L"\" may be written to by " +
                   Stranger(Right.Sid, Own, L"accounts that are not administrators") + L".";
    return L"";
}

// Returns a clause without the key's name or a full stop, for the caller to build its sentence
// around. Inherit-only entries count here too, because keys made below would receive them.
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
