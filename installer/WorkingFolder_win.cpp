#include "WorkingFolder.h"
#include "SafePaths_win.h"

#include "FolderSafety.h"
#include "SystemDll_win.h"

#include "CorvelUtils.h"
#include "PathText.h"
#include "ProductFacts.h"
#include "Win32Handle_win.h"

#include <windows.h>
#include <aclapi.h>
#include <bcrypt.h>
#include <sddl.h>

#include "CorvelErrors.h"
#include <vector>

namespace CorvelInstaller {

using CorvelUtils::DescribeWin32Failure;
using CorvelUtils::TFileHandle;
using CorvelUtils::TLocalMemory;

struct TWorkingFolder::THandles {
    TFileHandle Folder;
};

namespace {

// Opens an entry itself, never what a link points to; no share-delete, so the entry cannot be
// renamed or replaced while we hold it.
TFileHandle OpenEntry(const std::wstring& Path, DWORD Access)
{
    return TFileHandle(CreateFileW(Path.c_str(), Access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

DWORD AttributesOf(HANDLE H)
{
    BY_HANDLE_FILE_INFORMATION Info{};
    return GetFileInformationByHandle(H, &Info) ? Info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

bool IsLink(DWORD Attributes) { return (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

std::wstring DeleteThroughHandle(HANDLE H, const std::wstring& Path)
{
    FILE_DISPOSITION_INFO Dispose{TRUE};
    if (!SetFileInformationByHandle(H, FileDispositionInfo, &Dispose, sizeof(Dispose)))
        return DescribeWin32Failure("SetFileInformationByHandle", GetLastError(),
                                    L"\"" + Path + L"\" could not be deleted.");
    return L"";
}

struct TListedEntry {
    std::wstring Name;
    DWORD Attributes;
    LONGLONG FileId;
};

// The entries of the folder Folder, read through its handle.
bool ListFolder(HANDLE Folder, std::vector<TListedEntry>& Entries)
{
    std::vector<unsigned char> Buffer(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS Class = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (!GetFileInformationByHandleEx(Folder, Class, Buffer.data(), static_cast<DWORD>(Buffer.size())))
            return GetLastError() == ERROR_NO_MORE_FILES;
        Class = FileIdBothDirectoryInfo;
        for (auto* Entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(Buffer.data());;
             Entry = reinterpret_cast<FILE_ID_BOTH_DIR_INFO*>(reinterpret_cast<unsigned char*>(Entry) +
                                                              Entry->NextEntryOffset)) {
            const std::wstring Name(Entry->FileName, Entry->FileNameLength / sizeof(wchar_t));
            if (Name != L"." && Name != L"..")
                Entries.push_back({Name, Entry->FileAttributes, Entry->FileId.QuadPart});
            if (Entry->NextEntryOffset == 0)
                break;
        }
    }
}

// Empties the folder Path through its handle Folder, which the caller holds, so that the
// folder cannot be renamed or replaced meanwhile. Each entry is opened without following
// links, judged by what its own handle says, and deleted through that handle; a link is
// deleted as a link.
std::wstring EmptyFolder(HANDLE Folder, const std::wstring& Path)
{
    std::vector<TListedEntry> Listed;
    BY_HANDLE_FILE_INFORMATION Here{};
    if (!ListFolder(Folder, Listed) || !GetFileInformationByHandle(Folder, &Here))
        return DescribeWin32Failure("GetFileInformationByHandleEx", GetLastError(),
                                    L"\"" + Path + L"\" could not be listed.");
    for (const auto& Item : Listed) {
        const std::wstring Entry = Path + L"\\" + Item.Name;
        const TFileHandle H =
            OpenEntry(Entry, DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE);
        if (!H)
            return DescribeWin32Failure("CreateFileW", GetLastError(), L"\"" + Entry + L"\" could not be opened.");
        BY_HANDLE_FILE_INFORMATION Opened{};
        GetFileInformationByHandle(H.Get(), &Opened);
        const DWORD Attributes = Opened.dwFileAttributes;
        const LONGLONG OpenedId = (static_cast<LONGLONG>(Opened.nFileIndexHigh) << 32) | Opened.nFileIndexLow;
        // The handle must be the entry the folder lists, itself: a link that the system followed
        // anyway, or an entry swapped since the listing, is neither entered nor deleted.
        // A file index is only unique on its volume: the entry must be on the folder's own.
        if (OpenedId != Item.FileId || Opened.dwVolumeSerialNumber != Here.dwVolumeSerialNumber ||
            (IsLink(Item.Attributes) && !IsLink(Attributes)))
            return L"\"" + Entry + L"\" could not be told apart from what it points to; it is left as it is.";
        // The read-only flag belongs to the file, not to this name: with other hard links to it
        // elsewhere, clearing it would change those too, so such a file keeps it.
        if ((Attributes & FILE_ATTRIBUTE_READONLY) && Opened.nNumberOfLinks <= 1) {
            FILE_BASIC_INFO Basic{};
            Basic.FileAttributes = (Attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
            SetFileInformationByHandle(H.Get(), FileBasicInfo, &Basic, sizeof(Basic));
        }
        if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(Attributes))
            if (std::wstring Problem = EmptyFolder(H.Get(), Entry); !Problem.empty())
                return Problem;
        if (std::wstring Problem = DeleteThroughHandle(H.Get(), Entry); !Problem.empty())
            return Problem;
    }
    return L"";
}

std::wstring CurrentUserSid()
{
    CorvelUtils::THandle Token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, Token.Put()))
        return L"";
    DWORD Needed = 0;
    GetTokenInformation(Token.Get(), TokenUser, nullptr, 0, &Needed);
    std::vector<BYTE> Buffer(Needed);
    if (Needed == 0 || !GetTokenInformation(Token.Get(), TokenUser, Buffer.data(), Needed, &Needed))
        return L"";
    TLocalMemory<LPWSTR> Sid;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(Buffer.data())->User.Sid, Sid.Put()))
        return L"";
    return Sid.Get();
}

bool VolumeKeepsAccessLists(HANDLE Folder)
{
    DWORD Flags = 0;
    return GetVolumeInformationByHandleW(Folder, nullptr, 0, nullptr, nullptr, &Flags, nullptr, 0) &&
           (Flags & FILE_PERSISTENT_ACLS);
}

std::wstring SidText(PSID Sid)
{
    TLocalMemory<LPWSTR> Text;
    if (!Sid || !ConvertSidToStringSidW(Sid, Text.Put()))
        return L"";
    return Text.Get();
}

TFolderSecurity ReadFolderSecurity(const std::wstring& Path)
{
    TFolderSecurity Folder;
    Folder.Path = Path;
    const TFileHandle H = OpenEntry(Path, READ_CONTROL | FILE_READ_ATTRIBUTES);
    const DWORD Attributes = H ? AttributesOf(H.Get()) : INVALID_FILE_ATTRIBUTES;
    PSID Owner = nullptr;
    PACL Dacl = nullptr;
    TLocalMemory<PSECURITY_DESCRIPTOR> Descriptor;
    if (Attributes == INVALID_FILE_ATTRIBUTES ||
        GetSecurityInfo(H.Get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &Owner,
                        nullptr, &Dacl, nullptr, Descriptor.Put()) != ERROR_SUCCESS) {
        Folder.Readable = false;
        return Folder;
    }
    // The path's own attributes too: Wine opens a host link as what it points to.
    const DWORD ByPath = GetFileAttributesW(Path.c_str());
    Folder.IsLink = IsLink(Attributes) || (ByPath != INVALID_FILE_ATTRIBUTES && IsLink(ByPath));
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

} // namespace

std::wstring FullPath(const std::wstring& Path)
{
    const DWORD Needed = GetFullPathNameW(Path.c_str(), 0, nullptr, nullptr);
    if (Needed == 0)
        return Path;
    std::wstring Full(Needed, L'\0');
    Full.resize(GetFullPathNameW(Path.c_str(), Needed, Full.data(), nullptr));
    return CorvelUtils::ExcludeTrailingPathDelimiter(Full);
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

bool SamePath(const std::wstring& A, const std::wstring& B)
{
    return CompareStringOrdinal(A.c_str(), -1, B.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::wstring WindowsTempFolder()
{
    wchar_t Windows[MAX_PATH] = {};
    const UINT N = GetSystemWindowsDirectoryW(Windows, MAX_PATH);
    return (N > 0 && N < MAX_PATH ? std::wstring(Windows, N) : std::wstring(L"C:\\Windows")) + L"\\Temp";
}

std::wstring UnsafeFolder(const std::wstring& Folder)
{
    std::vector<TFolderSecurity> Chain;
    for (const auto& Step : FoldersOnTheWay(FullPath(Folder))) {
        // What is missing yet is made by the installer, protected like the working folder.
        if (GetFileAttributesW(Step.c_str()) == INVALID_FILE_ATTRIBUTES && GetLastError() == ERROR_FILE_NOT_FOUND)
            break;
        Chain.push_back(ReadFolderSecurity(Step));
    }
    return UnsafeBecause(Chain, CurrentUserSid());
}

TWorkingFolder::TWorkingFolder() : Held(std::make_unique<THandles>()) {}

TWorkingFolder::~TWorkingFolder() = default;

std::wstring TWorkingFolder::Unsafe(const std::wstring& Parent) { return UnsafeFolder(Parent); }

std::wstring TWorkingFolder::Take(const std::wstring& Parent, CorvelUtils::TStrings& Log)
{
    Release();
    auto Fail = [&Log](const std::wstring& Problem) {
        Log.Add(L"Error: " + Problem);
        return std::wstring();
    };
    const std::wstring Sid = CurrentUserSid();
    TLocalMemory<PSECURITY_DESCRIPTOR> Security;
    if (Sid.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(WorkingFolderSecurity(Sid).c_str(),
                                                                             SDDL_REVISION_1, Security.Put(), nullptr))
        return Fail(DescribeWin32Failure("ConvertStringSecurityDescriptorToSecurityDescriptorW", GetLastError(),
                                         L"The working folder's access list could not be made."));
    SECURITY_ATTRIBUTES Attributes{sizeof(Attributes), Security.Get(), FALSE};

    // Missing folders on the way are made with the working folder's own protection.
    const std::wstring Base = FullPath(Parent);
    for (const auto& Folder : FoldersOnTheWay(Base))
        if (GetFileAttributesW(Folder.c_str()) == INVALID_FILE_ATTRIBUTES &&
            !CreateDirectoryW(Folder.c_str(), &Attributes))
            return Fail(
                DescribeWin32Failure("CreateDirectoryW", GetLastError(), L"\"" + Folder + L"\" could not be created."));

    // A new name each time: made in one call with its access list and owner, so there is no
    // moment in which another program could open it first, and nothing at that place is adopted.
    std::wstring Path;
    for (int Attempt = 0; Path.empty() && Attempt < 8; ++Attempt) {
        const std::wstring Candidate = CorvelUtils::IncludeTrailingPathDelimiter(Base) +
                                       std::wstring(CorvelFacts::WORKING_FOLDER_PREFIX) + RandomHex();
        if (CreateDirectoryW(Candidate.c_str(), &Attributes))
            Path = Candidate;
        else if (GetLastError() != ERROR_ALREADY_EXISTS)
            return Fail(DescribeWin32Failure("CreateDirectoryW", GetLastError(),
                                             L"\"" + Candidate + L"\" could not be created."));
    }
    if (Path.empty())
        return Fail(L"No new working folder could be made in \"" + Base + L"\".");

    TFileHandle Handle = OpenEntry(Path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC |
                                             WRITE_OWNER | SYNCHRONIZE);
    const DWORD Found = Handle ? AttributesOf(Handle.Get()) : INVALID_FILE_ATTRIBUTES;
    if (Found == INVALID_FILE_ATTRIBUTES || !(Found & FILE_ATTRIBUTE_DIRECTORY) || IsLink(Found))
        return Fail(L"\"" + Path + L"\" could not be opened as the folder the installer made.");
    // Nothing is written into it before its handle shows it where it was made.
    if (const std::wstring Final = FinalPathOf(Handle.Get()); !SamePath(Final, Path))
        return Fail(L"The working folder \"" + Path + L"\" turned out to be at \"" + Final + L"\".");
    {
        // Set again through the handle: a file system that took no access list at creation
        // says so here.
        BOOL Present = FALSE, Defaulted = FALSE;
        PACL Dacl = nullptr;
        PSID Owner = nullptr;
        GetSecurityDescriptorDacl(Security.Get(), &Present, &Dacl, &Defaulted);
        GetSecurityDescriptorOwner(Security.Get(), &Owner, &Defaulted);
        const DWORD Result = SetSecurityInfo(Handle.Get(), SE_FILE_OBJECT,
                                             OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION |
                                                 PROTECTED_DACL_SECURITY_INFORMATION,
                                             Owner, nullptr, Dacl, nullptr);
        if (Result != ERROR_SUCCESS)
            Log.Add(L"Error: " + DescribeWin32Failure("SetSecurityInfo", Result,
                                                      L"The working folder \"" + Path + L"\" could not be protected."));
    }
    IsProtected = VolumeKeepsAccessLists(Handle.Get());
    Held->Folder = std::move(Handle);
    FolderPath = Path + L"\\";
    return FolderPath;
}

std::int64_t TWorkingFolder::FreeSpace(const std::wstring& Folder) { return CorvelUtils::AppDiskGetFreeSpace(Folder); }

std::wstring WorkingFolderParent(const TInstallerOptions& Options)
{
    return Options.Folder ? *Options.Folder : WindowsTempFolder();
}

void TWorkingFolder::Release()
{
    Held->Folder.Reset();
    FolderPath.clear();
    IsProtected = false;
}

std::wstring TWorkingFolder::Remove()
{
    if (!Held->Folder)
        return L"";
    const std::wstring Path = CorvelUtils::ExcludeTrailingPathDelimiter(FolderPath);
    std::wstring Problem = EmptyFolder(Held->Folder.Get(), Path);
    // The held handle shares no delete: it goes first, and the folder is opened again, as
    // itself and never through a link, to be deleted through that handle.
    Release();
    if (!Problem.empty())
        return Problem;
    const TFileHandle Deleting = OpenEntry(Path, DELETE | FILE_READ_ATTRIBUTES);
    const DWORD Attributes = Deleting ? AttributesOf(Deleting.Get()) : INVALID_FILE_ATTRIBUTES;
    if (Attributes == INVALID_FILE_ATTRIBUTES)
        return DescribeWin32Failure("CreateFileW", GetLastError(), L"\"" + Path + L"\" could not be opened.");
    return DeleteThroughHandle(Deleting.Get(), Path);
}

} // namespace CorvelInstaller
