#pragma once
// Whether a folder is a safe parent for the elevated installer's working folder: no account but
// the administrators' may replace, rename or redirect any folder on the way to it, or the
// installer's folder inside it. Decided from owners and access lists read as data, so that the
// rule is tested without Windows.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace CorvelInstaller {

struct TAccessEntry {
    std::wstring Sid;
    std::uint32_t Mask = 0;
    bool Allows = true;       // an allowing entry; denying ones take nothing away from this rule
    bool InheritOnly = false; // for what is made inside the folder, not the folder itself
};

struct TFolderSecurity {
    std::wstring Path;
    bool Readable = true; // its owner and access list could be read
    bool IsLink = false;  // a junction, symbolic link or other reparse point
    std::wstring Owner;
    bool HasAccessList = true; // none at all lets everybody do everything
    std::vector<TAccessEntry> Entries;
};

// Rights that let an account rename, delete or replace a folder or a folder inside it, or give
// itself those rights.
constexpr std::uint32_t DELETE_RIGHT = 0x00010000, WRITE_DAC_RIGHT = 0x00040000, WRITE_OWNER_RIGHT = 0x00080000,
                        DELETE_CHILD_RIGHT = 0x00000040, GENERIC_ALL_RIGHT = 0x10000000;
constexpr std::uint32_t REPLACING_RIGHTS =
    DELETE_RIGHT | WRITE_DAC_RIGHT | WRITE_OWNER_RIGHT | DELETE_CHILD_RIGHT | GENERIC_ALL_RIGHT;

// Rights that let an account change a registry key: set its values, add keys or links below it,
// delete it, or change its rights or owner.
constexpr std::uint32_t KEY_CHANGING_RIGHTS = 0x2 /* set a value */ | 0x4 /* create a subkey */ |
                                              0x20 /* create a link */ | DELETE_RIGHT | WRITE_DAC_RIGHT |
                                              WRITE_OWNER_RIGHT | GENERIC_ALL_RIGHT | 0x40000000 /* generic write */;

// What the installer's own token says of the account it runs as.
struct TTokenFacts {
    bool IsSystem = false;
    bool FullHalfOfSplit = false;       // the elevated half of a split token: it has a linked, other half
    bool TwinRead = false;              // the other half could be read
    bool TwinHasAdministrators = false; // the other half holds Administrators enabled, not for deny only
    std::uint32_t TwinIntegrity = 0;    // the other half's integrity level (0x3000 is high)
};
constexpr std::uint32_t HIGH_INTEGRITY = 0x3000;

// Whether programs with less than the installer's rights run as its own account: the unelevated
// side of an administrator who elevated through UAC. SYSTEM has none, nor has an account whose
// token is not split; an other half that holds Administrators at high integrity is no less than
// the installer (Wine gives such a one).
bool HasUnelevatedTwin(const TTokenFacts& Facts);

// The installer's own account, as the rules see it.
struct TOwnAccount {
    std::wstring Sid;
    // Then whatever this account may change, its unelevated programs may change too: the account
    // counts as a stranger.
    bool HasUnelevatedTwin = false;
};

// Accounts the rule trusts: SYSTEM, the Administrators group, TrustedInstaller, the owner of
// whatever it owns, and the installer's own account when no unelevated program runs as it.
bool IsTrustedSid(const std::wstring& Sid, const TOwnAccount& Own);

// The folders from the drive's root down to Folder: "C:\", "C:\Windows", "C:\Windows\Temp".
// Empty for a path that names no drive by its letter (a share, a device path, a relative path).
std::vector<std::wstring> FoldersOnTheWay(const std::wstring& Folder);

// The kinds of drive Windows tells apart (GetDriveTypeW's numbers).
enum class TDriveType { Unknown = 0, NoRoot = 1, Removable = 2, Fixed = 3, Remote = 4, CdRom = 5, RamDisk = 6 };

// Whether Text names a folder by its whole path ("C:\...", "\\..."): a typed "Corvel", "C:Corvel"
// or "\Corvel" would be taken from the elevated installer's current folder or drive.
bool IsFullPathText(const std::wstring& Text);

// Empty when Folder (a full path) lies on one of this PC's own fixed drives, named by its letter;
// otherwise which rule it breaks. The elevated programs make, write and run nothing elsewhere: a
// share is judged by what its server says of itself (its administrators are its own), the server
// can hand other bytes to each read, and every access sends this PC's credentials there; a
// removable drive can be swapped. Judged from the text and the drive's type alone, before the
// folder itself is touched; DriveType is asked only for the drive's root ("C:\").
std::wstring NotOnALocalDriveBecause(const std::wstring& Folder,
                                     const std::function<TDriveType(const std::wstring& Root)>& DriveType);
// The refusal for a folder whose open handle is on a network device after all.
std::wstring OnANetworkDeviceText(const std::wstring& Folder);

// Empty when every folder of Chain (root first) is safe; otherwise a sentence naming the first
// folder that is not and why.
std::wstring UnsafeBecause(const std::vector<TFolderSecurity>& Chain, const TOwnAccount& Own);

// Empty when no account but the administrators' (and this one's, when trusted) may change the registry key
// whose owner and access list Key holds, now or in keys made below it; otherwise why.
std::wstring KeyUnsafeBecause(const TFolderSecurity& Key, const TOwnAccount& Own);

// Empty when no account but the administrators' (and this one's, when trusted) owns the file or
// folder Entry, or may write to it, add to it, delete it or change its rights, now or in what is
// made inside it later; otherwise why. Stricter than a parent's rule: for what the elevated
// programs take over as their own (an earlier run's folder, an existing log file).
std::wstring OthersMayChange(const TFolderSecurity& Entry, const TOwnAccount& Own);

inline const std::wstring UNSAFE_PARENT_QUESTION_END = L" do you wish to select directory?";

} // namespace CorvelInstaller
