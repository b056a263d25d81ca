#pragma once
// Paths as the elevated installer must treat them: made absolute, checked on an open handle,
// named so that nobody can guess them, and folders judged by who may change them.
#include "CorvelStrings.h"
#include "FolderSafety.h"
#include "Files_win.h"
#include "Win32Handle_win.h"

#include <windows.h>
#include <accctrl.h>

#include <string>
#include <vector>

namespace CorvelInstaller {

// Opens an entry itself, never what a link points to; no share-delete, so the entry cannot be
// renamed or replaced while it is held.
CorvelUtils::TFileHandle OpenEntry(const std::wstring& Path, DWORD Access);
// How an open for deleting or writing went that does not wait on another program's oplock.
enum class TOpenedHow { Opened, InUse, OplockHeld, Failed };
struct TNoWaitOpen {
    CorvelUtils::TFileHandle Handle; // empty unless Opened
    TOpenedHow How = TOpenedHow::Failed;
    DWORD Error = 0; // the system's error, when Failed
};
// Opens Path itself, never what a link points to, sharing what Share says (reading and writing). Where another
// program holds an oplock on it (anybody who may read a file may take one), an open that
// conflicts would wait for that program to let go, for ever if it never does: this one comes back
// at once, OplockHeld, with nothing open. A folder or a file; with NonDirectory, a file only.
// Disposition is FILE_OPEN (1) or FILE_OPEN_IF (3).
TNoWaitOpen OpenEntryWithoutWaiting(const std::wstring& Path, DWORD Access, unsigned long Disposition = 1,
                                    bool NonDirectory = false, DWORD Share = FILE_SHARE_READ | FILE_SHARE_WRITE);
// Opens an entry to look at it alone (its attributes and security), sharing everything: such an
// open conflicts with nobody and breaks no oplock.
CorvelUtils::TFileHandle LookAtEntry(const std::wstring& Path);
// The volume and file index of an open entry, to tell whether two handles are one entry.
bool SameEntry(HANDLE A, HANDLE B);
// Deletes the key SubKey of HKLM (64-bit view) with every key below it, each opened as itself: a
// registry link another account put there is deleted as a link, never followed to the key it
// names. True when the key is gone (or was not there); else false, with the system's error in
// Error.
bool DeleteMachineKeyTree(const wchar_t* SubKey, DWORD& Error);
// Marks the entry open as H (with DELETE) to be deleted as its handle closes; empty, or why not.
std::wstring DeleteThroughHandle(HANDLE H, const std::wstring& Path);
// Renames the entry open as H (with DELETE) to Target, a full path on the same drive.
bool RenameThroughHandle(HANDLE H, const std::wstring& Target);
// The attributes of an open entry; INVALID_FILE_ATTRIBUTES when they cannot be read.
DWORD AttributesOf(HANDLE H);
// The owner, access list and link state of the file or folder open as H (with READ_CONTROL);
// Readable is false when they could not be read.
TFolderSecurity ReadSecurityOf(HANDLE H, const std::wstring& Path);
// The owner and access list of any object open as H (a registry key: SE_REGISTRY_KEY); Name is
// what the result calls it.
TFolderSecurity ReadObjectSecurity(HANDLE H, SE_OBJECT_TYPE Type, const std::wstring& Name);
inline bool IsLink(DWORD Attributes) { return (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
// What GetTokenInformation gives for Class; empty when the token will not tell.
std::vector<BYTE> TokenInformation(HANDLE Token, TOKEN_INFORMATION_CLASS Class);
// This process's account as a SID string; empty when it cannot be read.
std::wstring CurrentUserSid();
// What Token says of its account's other half (TTokenFacts).
TTokenFacts TokenFactsOf(HANDLE Token);
// The facts of an other half, Twin: whether it holds Administrators, and its integrity level.
void ReadTwin(HANDLE Twin, TTokenFacts& Facts);
// This process's account as the rules for folders and keys see it: trusted only when no program
// with less than this process's rights runs as it.
TOwnAccount OwnAccount();
// Whether the volume that holds the open Folder keeps access lists (NTFS does, FAT does not).
bool VolumeKeepsAccessLists(HANDLE Folder);
// Whether the file or folder open as H lies on another computer: a network device, or a file the
// system reaches through a remote protocol (SMB, WebDAV), whatever drive letter names it.
bool IsOnNetworkDevice(HANDLE H);
// Empty when Folder (any form) lies on one of this PC's own fixed drives (NotOnALocalDriveBecause,
// with the drive's type from the system); otherwise why. Touches no file.
std::wstring NotOnALocalDrive(const std::wstring& Folder);

using CorvelUtils::FullPath;
using CorvelUtils::SamePath;
// Where the file or folder open as Handle really is, in the ordinary form ("C:\...").
std::wstring FinalPathOf(void* Handle);
// A folder of Corvel's below ProgramData (found through the system, never through a variable
// anyone may set), "C:\ProgramData\Corvel\<Name>", made as the working folder is and judged;
// empty when it cannot be had so.
std::wstring CorvelProgramDataFolder(const wchar_t* Name);
// The Windows folder's Temp, found through the system, never through a variable the user can set.
std::wstring WindowsTempFolder();
// Sixteen hex digits from the system's random number generator; raises when it fails.
std::wstring RandomHex();
// Empty when Folder lies on one of this PC's own fixed drives and no account but the administrators' (and
// this one's, when trusted) may rename, replace, redirect or change the rights of Folder or any folder on the
// way to it; otherwise why.
std::wstring UnsafeFolder(const std::wstring& Folder);
// Corvel's folders are used only when nobody but administrators can change them (Corvel's
// folder, whose removal program Settings runs elevated; the store, whose copy is imported after
// its check): another tool may have left one open to users. False, said in Log, when Folder is so.
bool OnlyAdministratorsChange(const std::wstring& Folder, CorvelUtils::TStrings& Log);
// Corvel's folders are deleted in only when administrators alone can change them: in a folder
// left open to users, whatever is deleted by name could be another account's link. False, said in
// Log, when Folder is so.
bool MayDeleteIn(const std::wstring& Folder, CorvelUtils::TStrings& Log);
// What deleting one entry, opened as itself (never through a link), came to.
enum class TDeleted { Gone, Absent, Refused };
// Deletes the file or (empty) folder at Path, opened as itself, never through a link; what is
// refused is said in Log. Kept, when given, keeps an entry in use open (for a rename).
TDeleted DeleteEntry(const std::wstring& Path, bool Folder, CorvelUtils::TStrings& Log, TNoWaitOpen* Kept = nullptr);
// Makes what is missing of Folder and the folders on the way with the working folder's
// protection (owned by Administrators, changed by administrators and SYSTEM alone: a folder made
// with the rights it would inherit below C:\ or ProgramData lets every user add to it), then
// judges the whole way again by UnsafeFolder, as a folder may have appeared in between. Empty
// when Folder may be used, else why.
// The folders it made, root first, are added to Made when it is given.
std::wstring MakeProtectedFolders(const std::wstring& Folder, std::vector<std::wstring>* Made = nullptr);
// The working folder's protection for this process's account (WorkingFolderSecurity), made into
// Security; empty on success, else why.
std::wstring MakeWorkingFolderSecurity(CorvelUtils::TLocalMemory<PSECURITY_DESCRIPTOR>& Security);

} // namespace CorvelInstaller
