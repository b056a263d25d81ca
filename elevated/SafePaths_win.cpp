#include "SafePaths_win.h"

#include "FolderSafety.h"
#include "StartUpSession.h"
#include "SystemDll_win.h"

#include "CorvelErrors.h"
#include "Processes_win.h"
#include "Text_win.h"
#include "PathText.h"
#include "Win32Handle_win.h"

#include <windows.h>
#include <aclapi.h>
#include <bcrypt.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

namespace CorvelInstaller {

using CorvelUtils::TFileHandle;
using CorvelUtils::TLocalMemory;

TFileHandle OpenEntry(const std::wstring& Path, DWORD Access)
{
    return TFileHandle(CreateFileW(Path.c_str(), Access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

namespace {

// A function of ntdll, which every process has loaded from the start; null when it lacks it.
template <typename TFunction>
TFunction NtdllFunction(const char* Name)
{
    return reinterpret_cast<TFunction>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), Name)));
}

// The system's error for an NTSTATUS.
DWORD ErrorOfStatus(LONG Status)
{
    using TToDosError = ULONG(NTAPI*)(LONG);
    static const auto ToDosError = NtdllFunction<TToDosError>("RtlNtStatusToDosError");
    return ToDosError ? ToDosError(Status) : ERROR_GEN_FAILURE;
}

} // namespace

TNoWaitOpen OpenEntryWithoutWaiting(const std::wstring& Path, DWORD Access, unsigned long Disposition,
                                    bool NonDirectory, DWORD Share)
{
    struct TUnicodeString {
        USHORT Length, MaximumLength;
        PWSTR Buffer;
    };
    struct TObjectAttributes {
        ULONG Length;
        HANDLE RootDirectory;
        TUnicodeString* ObjectName;
        ULONG Attributes;
        void* SecurityDescriptor;
        void* SecurityQualityOfService;
    };
    struct TIoStatus {
        void* Pointer;
        ULONG_PTR Information;
    };
    using TNtCreateFile = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, TObjectAttributes*, TIoStatus*, LARGE_INTEGER*, ULONG,
                                       ULONG, ULONG, ULONG, void*, ULONG);
    static const auto Create = NtdllFunction<TNtCreateFile>("NtCreateFile");
    constexpr ULONG OBJ_CASE_INSENSITIVE_NAME = 0x40, SYNCHRONOUS_IO_NONALERT = 0x20, NON_DIRECTORY = 0x40,
                    COMPLETE_IF_OPLOCKED = 0x100, BACKUP_INTENT = 0x4000, OPEN_REPARSE_POINT = 0x200000;
    constexpr LONG OPLOCK_BREAK_IN_PROGRESS = 0x108, SHARING_VIOLATION = static_cast<LONG>(0xC0000043);
    TNoWaitOpen Result;
    if (!Create) {
        Result.Error = ERROR_PROC_NOT_FOUND;
        return Result;
    }
    // The system's own form of the path: only full paths on a drive come here.
    std::wstring Name = L"\\??\\" + FullPath(Path);
    TUnicodeString Unicode{static_cast<USHORT>(Name.size() * sizeof(wchar_t)),
                           static_cast<USHORT>(Name.size() * sizeof(wchar_t)), Name.data()};
    TObjectAttributes Attributes{sizeof(TObjectAttributes), nullptr, &Unicode,
                                 OBJ_CASE_INSENSITIVE_NAME, nullptr, nullptr};
    TIoStatus Io{};
    HANDLE H = nullptr;
    // As CreateFileW does, the attributes may always be read through the handle.
    const LONG Status = Create(&H, Access | SYNCHRONIZE | FILE_READ_ATTRIBUTES, &Attributes, &Io, nullptr,
                               FILE_ATTRIBUTE_NORMAL, Share, Disposition,
                               SYNCHRONOUS_IO_NONALERT | COMPLETE_IF_OPLOCKED | BACKUP_INTENT | OPEN_REPARSE_POINT |
                                   (NonDirectory ? NON_DIRECTORY : 0),
                               nullptr, 0);
    if (Status == OPLOCK_BREAK_IN_PROGRESS) {
        // Open, but another program's oplock is being broken: whatever it does next, it is not
        // waited for.
        CloseHandle(H);
        Result.How = TOpenedHow::OplockHeld;
        return Result;
    }
    if (Status < 0) {
        Result.How = Status == SHARING_VIOLATION ? TOpenedHow::InUse : TOpenedHow::Failed;
        Result.Error = ErrorOfStatus(Status);
        return Result;
    }
    Result.Handle = CorvelUtils::TFileHandle(H);
    Result.How = TOpenedHow::Opened;
    // FILE_OPEN_IF says what it did the way CreateFileW does.
    SetLastError(Io.Information == 2 /* FILE_CREATED */ ? 0 : ERROR_ALREADY_EXISTS);
    return Result;
}

CorvelUtils::TFileHandle LookAtEntry(const std::wstring& Path)
{
    return CorvelUtils::TFileHandle(CreateFileW(
        Path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool SameEntry(HANDLE A, HANDLE B)
{
    BY_HANDLE_FILE_INFORMATION First{}, Second{};
    return GetFileInformationByHandle(A, &First) && GetFileInformationByHandle(B, &Second) &&
           First.dwVolumeSerialNumber == Second.dwVolumeSerialNumber && First.nFileIndexHigh == Second.nFileIndexHigh &&
           First.nFileIndexLow == Second.nFileIndexLow;
}

namespace {

LONG DeleteOpenKeyTree(HKEY Key)
{
    for (;;) {
        // Always the first: what is deleted leaves the list.
        wchar_t Name[256] = {};
        DWORD Length = 256;
        const LSTATUS Listed = RegEnumKeyExW(Key, 0, Name, &Length, nullptr, nullptr, nullptr, nullptr);
        if (Listed == ERROR_NO_MORE_ITEMS)
            break;
        if (Listed != ERROR_SUCCESS)
            return Listed;
        CorvelUtils::TRegistryKey Child;
        if (const LSTATUS Opened = RegOpenKeyExW(Key, Name, REG_OPTION_OPEN_LINK,
                                                 KEY_ENUMERATE_SUB_KEYS | DELETE | KEY_WOW64_64KEY, Child.Put());
            Opened != ERROR_SUCCESS)
            return Opened;
        if (const LONG Deleted = DeleteOpenKeyTree(Child.Get()); Deleted != ERROR_SUCCESS)
            return Deleted;
    }
    // Through the handle: a name given again would be followed if it were a link.
    using TNtDeleteKey = LONG(NTAPI*)(HANDLE);
    static const auto Delete = NtdllFunction<TNtDeleteKey>("NtDeleteKey");
    if (!Delete)
        return ERROR_PROC_NOT_FOUND;
    const LONG Status = Delete(Key);
    return Status < 0 ? static_cast<LONG>(ErrorOfStatus(Status)) : ERROR_SUCCESS;
}

} // namespace

bool DeleteMachineKeyTree(const wchar_t* SubKey, DWORD& Error)
{
    CorvelUtils::TRegistryKey Key;
    const LSTATUS Opened = RegOpenKeyExW(HKEY_LOCAL_MACHINE, SubKey, REG_OPTION_OPEN_LINK,
                                         KEY_ENUMERATE_SUB_KEYS | DELETE | KEY_WOW64_64KEY, Key.Put());
    if (Opened == ERROR_FILE_NOT_FOUND)
        return true;
    Error = Opened == ERROR_SUCCESS ? static_cast<DWORD>(DeleteOpenKeyTree(Key.Get())) : static_cast<DWORD>(Opened);
    return Error == ERROR_SUCCESS;
}

std::wstring DeleteThroughHandle(HANDLE H, const std::wstring& Path)
{
    FILE_DISPOSITION_INFO Dispose{TRUE};
    if (!SetFileInformationByHandle(H, FileDispositionInfo, &Dispose, sizeof(Dispose)))
        return CorvelUtils::DescribeWin32Failure("SetFileInformationByHandle", GetLastError(),
                                                 L"\"" + Path + L"\" could not be deleted.");
    return L"";
}

bool RenameThroughHandle(HANDLE H, const std::wstring& Target)
{
    const std::wstring Name = L"\\??\\" + FullPath(Target);
    std::vector<BYTE> Buffer(sizeof(FILE_RENAME_INFO) + Name.size() * sizeof(wchar_t));
    auto* Info = reinterpret_cast<FILE_RENAME_INFO*>(Buffer.data());
    Info->ReplaceIfExists = FALSE;
    Info->RootDirectory = nullptr;
    Info->FileNameLength = static_cast<DWORD>(Name.size() * sizeof(wchar_t));
    std::copy(Name.begin(), Name.end(), Info->FileName);
    return SetFileInformationByHandle(H, FileRenameInfo, Info, static_cast<DWORD>(Buffer.size())) != FALSE;
}

DWORD AttributesOf(HANDLE H)
{
    BY_HANDLE_FILE_INFORMATION Info{};
    return GetFileInformationByHandle(H, &Info) ? Info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

std::vector<BYTE> TokenInformation(HANDLE Token, TOKEN_INFORMATION_CLASS Class)
{
    DWORD Needed = 0;
    GetTokenInformation(Token, Class, nullptr, 0, &Needed);
    std::vector<BYTE> Buffer(Needed);
    if (Needed == 0 || !GetTokenInformation(Token, Class, Buffer.data(), Needed, &Needed))
        return {};
    return Buffer;
}

namespace {

std::wstring UserSidOf(HANDLE Token)
{
    const std::vector<BYTE> User = TokenInformation(Token, TokenUser);
    TLocalMemory<LPWSTR> Sid;
    if (User.empty() || !ConvertSidToStringSidW(reinterpret_cast<const TOKEN_USER*>(User.data())->User.Sid, Sid.Put()))
        return L"";
    return Sid.Get();
}

} // namespace

std::wstring CurrentUserSid()
{
    CorvelUtils::THandle Token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, Token.Put()))
        return L"";
    return UserSidOf(Token.Get());
}

void ReadTwin(HANDLE Twin, TTokenFacts& Facts)
{
    const std::vector<BYTE> Groups = TokenInformation(Twin, TokenGroups);
    const std::vector<BYTE> Label = TokenInformation(Twin, TokenIntegrityLevel);
    Facts.TwinRead = !Groups.empty() && !Label.empty();
    Facts.TwinHasAdministrators = false;
    Facts.TwinIntegrity = 0;
    if (!Facts.TwinRead)
        return;
    const auto* Of = reinterpret_cast<const TOKEN_GROUPS*>(Groups.data());
    for (DWORD I = 0; I < Of->GroupCount; ++I) {
        const DWORD Attributes = Of->Groups[I].Attributes;
        if (IsWellKnownSid(Of->Groups[I].Sid, WinBuiltinAdministratorsSid) && (Attributes & SE_GROUP_ENABLED) &&
            !(Attributes & SE_GROUP_USE_FOR_DENY_ONLY))
            Facts.TwinHasAdministrators = true;
    }
    const PSID Level = reinterpret_cast<const TOKEN_MANDATORY_LABEL*>(Label.data())->Label.Sid;
    if (const UCHAR Count = *GetSidSubAuthorityCount(Level); Count > 0)
        Facts.TwinIntegrity = *GetSidSubAuthority(Level, Count - 1);
}

TTokenFacts TokenFactsOf(HANDLE Token)
{
    TTokenFacts Facts;
    const std::vector<BYTE> User = TokenInformation(Token, TokenUser);
    Facts.IsSystem =
        !User.empty() && IsWellKnownSid(reinterpret_cast<const TOKEN_USER*>(User.data())->User.Sid, WinLocalSystemSid);
    TOKEN_ELEVATION_TYPE Type = TokenElevationTypeDefault;
    DWORD Size = 0;
    Facts.FullHalfOfSplit =
        GetTokenInformation(Token, TokenElevationType, &Type, sizeof Type, &Size) && Type == TokenElevationTypeFull;
    TOKEN_LINKED_TOKEN Linked{};
    if (Facts.FullHalfOfSplit && GetTokenInformation(Token, TokenLinkedToken, &Linked, sizeof Linked, &Size)) {
        const CorvelUtils::THandle Twin(Linked.LinkedToken);
        ReadTwin(Twin.Get(), Facts);
    }
    return Facts;
}

TOwnAccount OwnAccount()
{
    CorvelUtils::THandle Token;
    // A token that cannot be read is taken for one with a twin: the account is then trusted
    // for nothing.
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, Token.Put()))
        return {L"", true};
    return {UserSidOf(Token.Get()), HasUnelevatedTwin(TokenFactsOf(Token.Get()))};
}

bool VolumeKeepsAccessLists(HANDLE Folder)
{
    DWORD Flags = 0;
    return GetVolumeInformationByHandleW(Folder, nullptr, 0, nullptr, nullptr, &Flags, nullptr, 0) &&
           (Flags & FILE_PERSISTENT_ACLS);
}

bool IsOnNetworkDevice(HANDLE H)
{
    struct TDeviceInformation {
        ULONG DeviceType;
        ULONG Characteristics;
    } Device{};
    struct TIoStatus {
        void* Pointer;
        ULONG_PTR Information;
    } Status{};
    constexpr ULONG FILE_FS_DEVICE_INFORMATION_CLASS = 4, REMOTE_DEVICE = 0x10;
    using TQueryVolume = LONG(NTAPI*)(HANDLE, TIoStatus*, void*, ULONG, ULONG);
    static const auto Query = NtdllFunction<TQueryVolume>("NtQueryVolumeInformationFile");
    if (Query && Query(H, &Status, &Device, sizeof Device, FILE_FS_DEVICE_INFORMATION_CLASS) >= 0 &&
        (Device.Characteristics & REMOTE_DEVICE))
        return true;
    // Only a file reached through a network redirector has a remote protocol to tell.
    FILE_REMOTE_PROTOCOL_INFO Protocol{};
    Protocol.StructureVersion = 1;
    Protocol.StructureSize = sizeof Protocol;
    return GetFileInformationByHandleEx(H, FileRemoteProtocolInfo, &Protocol, sizeof Protocol) != FALSE;
}

std::wstring NotOnALocalDrive(const std::wstring& Folder)
{
    return NotOnALocalDriveBecause(FullPath(Folder), [](const std::wstring& Root) {
        return static_cast<TDriveType>(GetDriveTypeW(Root.c_str()));
    });
}

namespace {

std::wstring SidText(PSID Sid)
{
    TLocalMemory<LPWSTR> Text;
    if (!Sid || !ConvertSidToStringSidW(Sid, Text.Put()))
        return L"";
    return Text.Get();
}

} // namespace

TFolderSecurity ReadSecurityOf(HANDLE H, const std::wstring& Path)
{
    const DWORD Attributes = H ? AttributesOf(H) : INVALID_FILE_ATTRIBUTES;
    if (Attributes == INVALID_FILE_ATTRIBUTES) {
        TFolderSecurity Folder;
        Folder.Path = Path;
        Folder.Readable = false;
        return Folder;
    }
    TFolderSecurity Folder = ReadObjectSecurity(H, SE_FILE_OBJECT, Path);
    // The path's own attributes too: Wine opens a host link as what it points to.
    const DWORD ByPath = GetFileAttributesW(Path.c_str());
    Folder.IsLink = IsLink(Attributes) || (ByPath != INVALID_FILE_ATTRIBUTES && IsLink(ByPath));
    return Folder;
}

TFolderSecurity ReadObjectSecurity(HANDLE H, SE_OBJECT_TYPE Type, const std::wstring& Name)
{
    TFolderSecurity Folder;
    Folder.Path = Name;
    PSID Owner = nullptr;
    PACL Dacl = nullptr;
    TLocalMemory<PSECURITY_DESCRIPTOR> Descriptor;
    if (GetSecurityInfo(H, Type, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &Owner, nullptr, &Dacl,
                        nullptr, Descriptor.Put()) != ERROR_SUCCESS) {
        Folder.Readable = false;
        return Folder;
    }
    Folder.Owner = SidText(Owner);
    Folder.HasAccessList = Dacl != nullptr;
    for (DWORD I = 0; Dacl && I < Dacl->AceCount; ++I) {
        void* Ace = nullptr;
        if (!GetAce(Dacl, I, &Ace))
            continue;
        const auto* Header = static_cast<const ACE_HEADER*>(Ace);
        TAccessEntry Entry;
        Entry.InheritOnly = (Header->AceFlags & INHERIT_ONLY_ACE) != 0;
        Entry.Allows = Header->AceType != ACCESS_DENIED_ACE_TYPE;
        if (Header->AceType == ACCESS_ALLOWED_ACE_TYPE || Header->AceType == ACCESS_DENIED_ACE_TYPE) {
            const auto* Allowed = static_cast<const ACCESS_ALLOWED_ACE*>(Ace);
            Entry.Mask = Allowed->Mask;
            Entry.Sid = SidText(const_cast<DWORD*>(&Allowed->SidStart));
        } else {
            // An entry of another kind is not read: it counts as letting a stranger do anything.
            Entry.Mask = GENERIC_ALL_RIGHT;
        }
        Folder.Entries.push_back(Entry);
    }
    return Folder;
}

// The path the system reports for an open handle, in the ordinary form ("C:\...", "\\server\...").
std::wstring FinalPathOf(void* H)
{
    std::wstring Final(MAX_PATH, L'\0');
    DWORD Length = GetFinalPathNameByHandleW(H, Final.data(), static_cast<DWORD>(Final.size()), FILE_NAME_NORMALIZED);
    if (Length >= Final.size()) {
        Final.resize(Length + 1);
        Length = GetFinalPathNameByHandleW(H, Final.data(), static_cast<DWORD>(Final.size()), FILE_NAME_NORMALIZED);
    }
    Final.resize(Length < Final.size() ? Length : 0);
    if (Final.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return L"\\\\" + Final.substr(8);
    if (Final.rfind(L"\\\\?\\", 0) == 0)
        return Final.substr(4);
    return Final;
}

std::wstring RandomHex()
{
    using TGenRandom = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);
    static const auto GenRandom = CorvelUtils::SystemFunction<TGenRandom>(L"bcrypt.dll", "BCryptGenRandom");
    unsigned char Bytes[8] = {};
    if (!BCRYPT_SUCCESS(GenRandom(nullptr, Bytes, sizeof Bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG)))
        throw CorvelUtils::ECorvelError("BCryptGenRandom failed");
    static const wchar_t Digits[] = L"0123456789abcdef";
    std::wstring Text;
    for (unsigned char B : Bytes) {
        Text += Digits[B >> 4];
        Text += Digits[B & 15];
    }
    return Text;
}

std::wstring CorvelProgramDataFolder(const wchar_t* Name)
{
    CorvelUtils::TCoTaskMemory<PWSTR> Data;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_ProgramData, KF_FLAG_DONT_VERIFY, nullptr, Data.Put())) || !Data)
        return L"";
    const std::wstring Folder = std::wstring(Data.Get()) + L"\\Corvel\\" + Name;
    return MakeProtectedFolders(Folder).empty() ? Folder : L"";
}

std::wstring WindowsTempFolder()
{
    wchar_t Windows[MAX_PATH] = {};
    const UINT N = GetSystemWindowsDirectoryW(Windows, MAX_PATH);
    return (N > 0 && N < MAX_PATH ? std::wstring(Windows, N) : std::wstring(L"C:\\Windows")) + L"\\Temp";
}

std::wstring UnsafeFolder(const std::wstring& Folder)
{
    const std::wstring Full = FullPath(Folder);
    // Before any file is touched: no access goes to another computer.
    if (const std::wstring Why = NotOnALocalDrive(Full); !Why.empty())
        return Why;
    std::vector<TFolderSecurity> Chain;
    for (const auto& Step : FoldersOnTheWay(Full)) {
        // What is missing yet is made by the installer, protected like the working folder.
        if (GetFileAttributesW(Step.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND)
            break;
        const TFileHandle H = OpenEntry(Step, READ_CONTROL | FILE_READ_ATTRIBUTES);
        // A drive letter that names a share all the same (one the system calls fixed).
        if (Chain.empty() && H && IsOnNetworkDevice(H.Get()))
            return OnANetworkDeviceText(Full);
        Chain.push_back(ReadSecurityOf(H.Get(), Step));
    }
    return UnsafeBecause(Chain, OwnAccount());
}

std::wstring MakeWorkingFolderSecurity(TLocalMemory<PSECURITY_DESCRIPTOR>& Security)
{
    const std::wstring Sid = CurrentUserSid();
    if (Sid.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(WorkingFolderSecurity(Sid).c_str(),
                                                                             SDDL_REVISION_1, Security.Put(), nullptr))
        return CorvelUtils::DescribeWin32Failure("ConvertStringSecurityDescriptorToSecurityDescriptorW", GetLastError(),
                                                 L"The working folder's access list could not be made.");
    return L"";
}

std::wstring MakeProtectedFolders(const std::wstring& Folder, std::vector<std::wstring>* Made)
{
    TLocalMemory<PSECURITY_DESCRIPTOR> Security;
    if (const std::wstring Why = MakeWorkingFolderSecurity(Security); !Why.empty())
        return Why;
    SECURITY_ATTRIBUTES Attributes{sizeof(Attributes), Security.Get(), FALSE};
    const std::wstring Full = FullPath(Folder);
    for (const auto& Step : FoldersOnTheWay(Full)) {
        if (GetFileAttributesW(Step.c_str()) != INVALID_FILE_ATTRIBUTES)
            continue;
        if (CreateDirectoryW(Step.c_str(), &Attributes)) {
            if (Made)
                Made->push_back(Step);
        } else if (GetLastError() != ERROR_ALREADY_EXISTS) {
            return CorvelUtils::DescribeWin32Failure("CreateDirectoryW", GetLastError(),
                                                     L"\"" + Step + L"\" could not be created.");
        }
    }
    return UnsafeFolder(Full);
}

namespace {

// True when only administrators may change Folder; otherwise false, and the log says so with
// what Corvel therefore does not do (Refusal, the end of "... can be changed by other users, so").
bool AdministratorsAlone(const std::wstring& Folder, CorvelUtils::TStrings& Log, const wchar_t* Refusal)
{
    const std::wstring Why = UnsafeFolder(Folder);
    if (!Why.empty())
        Log.Add(L"Error: " + Folder + L" can be changed by other users, so " + Refusal + L": " + Why);
    return Why.empty();
}

} // namespace

bool OnlyAdministratorsChange(const std::wstring& Folder, CorvelUtils::TStrings& Log)
{
    return AdministratorsAlone(Folder, Log, L"Corvel does not use it");
}

bool MayDeleteIn(const std::wstring& Folder, CorvelUtils::TStrings& Log)
{
    return AdministratorsAlone(Folder, Log, L"the removal deletes nothing in it");
}

TDeleted DeleteEntry(const std::wstring& Path, bool Folder, CorvelUtils::TStrings& Log, TNoWaitOpen* Kept)
{
    TNoWaitOpen Open = OpenEntryWithoutWaiting(Path, DELETE | FILE_LIST_DIRECTORY, 1, !Folder);
    if (!Open.Handle) {
        if (Open.How == TOpenedHow::Failed &&
            (Open.Error == ERROR_FILE_NOT_FOUND || Open.Error == ERROR_PATH_NOT_FOUND))
            return TDeleted::Absent;
        Log.Add(L"Error: " + Path + L" could not be opened to be removed" +
                (Open.How == TOpenedHow::OplockHeld ? std::wstring(L": another program holds it (an oplock).")
                 : Open.How == TOpenedHow::InUse    ? std::wstring(L": another program uses it.")
                                                    : L": " + CorvelUtils::DescribeWin32Error(Open.Error)));
        return TDeleted::Refused;
    }
    const DWORD Attributes = AttributesOf(Open.Handle.Get());
    if (Attributes == INVALID_FILE_ATTRIBUTES || IsLink(Attributes) ||
        ((Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != Folder) {
        Log.Add(L"Error: " + Path + L" is not the " + (Folder ? L"folder" : L"file") +
                L" Corvel made (a link, or another kind of entry); it is left as it is.");
        return TDeleted::Refused;
    }
    FILE_DISPOSITION_INFO Dispose{TRUE};
    if (SetFileInformationByHandle(Open.Handle.Get(), FileDispositionInfo, &Dispose, sizeof Dispose))
        return TDeleted::Gone;
    if (Kept)
        *Kept = std::move(Open);
    return TDeleted::Refused;
}

} // namespace CorvelInstaller
