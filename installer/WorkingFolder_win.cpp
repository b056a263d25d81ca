#include "WorkingFolder.h"

#include "CorvelUtils.h"
#include "PathText.h"
#include "ProductFacts.h"
#include "Win32Handle_win.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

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
// deleted as a link. Keep, when given, is a name left in place.
std::wstring EmptyFolder(HANDLE Folder, const std::wstring& Path, const std::wstring& Keep)
{
    std::vector<TListedEntry> Listed;
    if (!ListFolder(Folder, Listed))
        return DescribeWin32Failure("GetFileInformationByHandleEx", GetLastError(),
                                    L"\"" + Path + L"\" could not be listed.");
    for (const auto& Item : Listed) {
        if (Item.Name == Keep)
            continue;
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
        if (OpenedId != Item.FileId || (IsLink(Item.Attributes) && !IsLink(Attributes)))
            return L"\"" + Entry + L"\" could not be told apart from what it points to; it is left as it is.";
        if (Attributes & FILE_ATTRIBUTE_READONLY) {
            FILE_BASIC_INFO Basic{};
            Basic.FileAttributes = (Attributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
            SetFileInformationByHandle(H.Get(), FileBasicInfo, &Basic, sizeof(Basic));
        }
        if ((Attributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(Attributes))
            if (std::wstring Problem = EmptyFolder(H.Get(), Entry, L""); !Problem.empty())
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

} // namespace

TWorkingFolder::TWorkingFolder() : Held(std::make_unique<THandles>()) {}

TWorkingFolder::~TWorkingFolder() = default;

TFolderUse TWorkingFolder::Use(const std::wstring& Folder)
{
    Release();
    const std::wstring Path = CorvelUtils::ExcludeTrailingPathDelimiter(Folder);
    const std::wstring Mark = Path + L"\\" + CorvelFacts::WORKING_FOLDER_MARK;
    const std::wstring Sid = CurrentUserSid();
    TLocalMemory<PSECURITY_DESCRIPTOR> Security;
    if (Sid.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(
                           WorkingFolderSecurity(Sid).c_str(), SDDL_REVISION_1, Security.Put(), nullptr)) {
        LastProblem = DescribeWin32Failure("ConvertStringSecurityDescriptorToSecurityDescriptorW", GetLastError(),
                                           L"The working folder's access list could not be made.");
        return TFolderUse::CouldNotCreate;
    }

    bool Made = false;
    if (GetFileAttributesW(Path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        // Made in one call with its access list and owner: there is no moment in which another
        // program could open it first.
        SECURITY_ATTRIBUTES Attributes{sizeof(Attributes), Security.Get(), FALSE};
        if (!CreateDirectoryW(Path.c_str(), &Attributes)) {
            const DWORD Code = GetLastError();
            if (Code == ERROR_ALREADY_EXISTS)
                return TFolderUse::NotOurs; // somebody else made it in the meantime
            if (!CorvelUtils::ForceDirectories(Path.substr(0, Path.find_last_of(L'\\'))) ||
                !CreateDirectoryW(Path.c_str(), &Attributes)) {
                LastProblem = DescribeWin32Failure("CreateDirectoryW", GetLastError(),
                                                   L"\"" + Path + L"\" could not be created.");
                return GetLastError() == ERROR_ALREADY_EXISTS ? TFolderUse::NotOurs : TFolderUse::CouldNotCreate;
            }
        }
        Made = true;
    }

    TFileHandle Handle = OpenEntry(Path, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC |
                                             WRITE_OWNER | SYNCHRONIZE);
    const DWORD Attributes = Handle ? AttributesOf(Handle.Get()) : INVALID_FILE_ATTRIBUTES;
    if (!Handle || !(Attributes & FILE_ATTRIBUTE_DIRECTORY) || IsLink(Attributes))
        return TFolderUse::NotOurs;

    if (Made) {
        const TFileHandle MarkFile(
            CreateFileW(Mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!MarkFile) {
            LastProblem = DescribeWin32Failure("CreateFileW", GetLastError(), L"\"" + Mark + L"\" could not be made.");
            return TFolderUse::CouldNotCreate;
        }
    } else {
        // Only a folder the installer made itself is emptied: the mark must be a plain file.
        const TFileHandle MarkFile = OpenEntry(Mark, FILE_READ_ATTRIBUTES);
        const DWORD MarkAttributes = MarkFile ? AttributesOf(MarkFile.Get()) : INVALID_FILE_ATTRIBUTES;
        if (MarkAttributes == INVALID_FILE_ATTRIBUTES || (MarkAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
            IsLink(MarkAttributes))
            return TFolderUse::NotOurs;
        if (std::wstring Problem = EmptyFolder(Handle.Get(), Path, CorvelFacts::WORKING_FOLDER_MARK);
            !Problem.empty()) {
            LastProblem = Problem;
            return TFolderUse::CouldNotEmpty;
        }
    }
    {
        // Set again through the handle: the folder of an earlier run gets them anew, and a file
        // system that took no access list at creation says so here.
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
            LastProblem = DescribeWin32Failure("SetSecurityInfo", Result,
                                               L"The working folder \"" + Path + L"\" could not be protected.");
    }
    IsProtected = VolumeKeepsAccessLists(Handle.Get());
    Held->Folder = std::move(Handle);
    FolderPath = Path + L"\\";
    return TFolderUse::Used;
}

std::wstring TWorkingFolder::Take(const std::wstring& UnpackPath, CorvelUtils::TStrings& Log)
{
    const TFolderChoice Choice =
        ChooseWorkingFolder(UnpackPath, [this](const std::wstring& Folder) { return Use(Folder); });
    for (const auto& Line : Choice.InfoLines)
        Log.Add(Line);
    if (!LastProblem.empty())
        Log.Add(L"Error: " + LastProblem);
    return Choice.Folder;
}

std::int64_t TWorkingFolder::FreeSpace(const std::wstring& Folder) { return CorvelUtils::AppDiskGetFreeSpace(Folder); }

std::wstring WorkingFolderParent(const TInstallerOptions& Options)
{
    return Options.Folder ? *Options.Folder : CorvelUtils::LocalAppDataFolder();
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
    std::wstring Problem = EmptyFolder(Held->Folder.Get(), Path, L"");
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
