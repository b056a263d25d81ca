#include "WorkingFolder.h"
#include "SafePaths_win.h"

#include "FolderSafety.h"
#include "LeftoverFolders.h"
#include "SystemDll_win.h"

#include "Files_win.h"
#include "Text_win.h"
#include "PathText.h"
#include "ProductFacts.h"
#include "Win32Handle_win.h"

#include <windows.h>
#include <aclapi.h>
#include <bcrypt.h>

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

constexpr DWORD DELETING_ACCESS = DELETE | FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES;

// An entry opened to be deleted, itself and never through a link, without waiting on an oplock:
// whoever may read an entry (the user reads the working folder) may hold one, and would stall the
// elevated run for as long as they liked.
TNoWaitOpen OpenToDelete(const std::wstring& Path) { return OpenEntryWithoutWaiting(Path, DELETING_ACCESS); }

std::wstring WhyNotOpened(const TNoWaitOpen& Open, const std::wstring& Path)
{
    switch (Open.How) {
    case TOpenedHow::OplockHeld:
        return L"\"" + Path + L"\" is held by another program (an oplock); it is left as it is.";
    case TOpenedHow::InUse:
        return L"\"" + Path + L"\" is in use by another program; it is left as it is.";
    default:
        return DescribeWin32Failure("NtCreateFile", Open.Error, L"\"" + Path + L"\" could not be opened.");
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
        TNoWaitOpen Open = OpenToDelete(Entry);
        if (!Open.Handle)
            return WhyNotOpened(Open, Entry);
        const TFileHandle H = std::move(Open.Handle);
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

// Removes the working folders of earlier runs in Parent that ended without removing theirs (a
// killed run, a PC that lost power), when they are certain to be Corvel's own; Own is this run's.
// Each is first looked at alone, sharing everything, which conflicts with no other program and
// breaks no oplock; only one that passes is opened to be deleted, itself and never through a
// link, and without waiting on an oplock. A running program's folder refuses that open (its
// handle shares no deleting), so a live run keeps its folder.
void RemoveLeftovers(const std::wstring& Parent, const std::wstring& Own, CorvelUtils::TStrings& Log)
{
    const std::wstring Pattern =
        CorvelUtils::IncludeTrailingPathDelimiter(Parent) + CorvelFacts::WORKING_FOLDER_PREFIX + L"*";
    WIN32_FIND_DATAW Found{};
    const HANDLE Search = FindFirstFileExW(Pattern.c_str(), FindExInfoBasic, &Found, FindExSearchNameMatch, nullptr, 0);
    if (Search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::wstring> Listed;
    do
        Listed.emplace_back(Found.cFileName);
    while (FindNextFileW(Search, &Found));
    FindClose(Search);
    const TLeftoverChoice Choice = ChooseLeftovers(Listed, CorvelUtils::ExtractFileName(Own));
    if (Choice.PassedOver > 0)
        Log.Add(L"Info: " + CorvelUtils::DecimalText(static_cast<std::int64_t>(Choice.PassedOver)) +
                L" more folders in " + Parent + L" are named as a run names its working folder; only " +
                CorvelUtils::DecimalText(static_cast<std::int64_t>(LEFTOVER_LOOKS)) + L" were looked at.");

    const TOwnAccount Account = OwnAccount();
    for (const auto& Name : Choice.Looked) {
        const std::wstring Path = CorvelUtils::IncludeTrailingPathDelimiter(Parent) + Name;
        TLeftoverCandidate Candidate;
        Candidate.Name = Name;
        const TFileHandle Look = LookAtEntry(Path);
        if (!Look)
            continue; // gone meanwhile, or not ours to look at
        Candidate.Security = ReadSecurityOf(Look.Get(), Path);
        const DWORD Attributes = AttributesOf(Look.Get());
        Candidate.IsFolder = Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
        // Where the handle really is: a folder reached through a link on the way is not this one.
        Candidate.Security.IsLink = Candidate.Security.IsLink || !SamePath(FinalPathOf(Look.Get()), Path);
        const DWORD Mark = GetFileAttributesW((Path + L"\\" + KEPT_FOR_DEBUG_MARK).c_str());
        Candidate.KeptForDebug = Mark != INVALID_FILE_ATTRIBUTES;
        if (!WhyLeftAlone(Candidate, Account).empty())
            continue;
        TNoWaitOpen Open = OpenToDelete(Path);
        if (Open.How == TOpenedHow::InUse)
            continue; // a live run's
        std::wstring Problem = !Open.Handle ? WhyNotOpened(Open, Path)
                               : !SameEntry(Look.Get(), Open.Handle.Get())
                                   ? L"\"" + Path + L"\" changed while it was looked at."
                                   : EmptyFolder(Open.Handle.Get(), Path);
        if (Problem.empty())
            Problem = DeleteThroughHandle(Open.Handle.Get(), Path);
        Log.Add(Problem.empty()
                    ? L"Info: the working folder of an earlier run that did not end was removed: " + Path
                    : L"Info: the working folder of an earlier run that did not end could not be removed: " + Problem);
    }
}

} // namespace

TWorkingFolder::TWorkingFolder() : Held(std::make_unique<THandles>()) {}

TWorkingFolder::~TWorkingFolder() = default;

std::wstring TWorkingFolder::FullPathOf(const std::wstring& Path) { return FullPath(Path); }

std::wstring TWorkingFolder::Unsafe(const std::wstring& Parent) { return UnsafeFolder(Parent); }

std::wstring TWorkingFolder::Take(const std::wstring& Parent, CorvelUtils::TStrings& Log)
{
    Release();
    // Nothing is left of what this call made on the way.
    auto Fail = [this, &Log](const std::wstring& Problem) {
        Log.Add(L"Error: " + Problem);
        RemoveMadeOnTheWay();
        return std::wstring();
    };
    TLocalMemory<PSECURITY_DESCRIPTOR> Security;
    if (const std::wstring Why = MakeWorkingFolderSecurity(Security); !Why.empty())
        return Fail(Why);
    SECURITY_ATTRIBUTES Attributes{sizeof(Attributes), Security.Get(), FALSE};

    // Missing folders on the way are made with the working folder's own protection, and the way
    // is judged again: a folder may have appeared in between.
    const std::wstring Base = FullPath(Parent);
    if (const std::wstring Why = MakeProtectedFolders(Base, &MadeOnTheWay); !Why.empty())
        return Fail(Why);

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
    if (IsOnNetworkDevice(Handle.Get()))
        return Fail(OnANetworkDeviceText(Path));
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
    RemoveLeftovers(Base, Path, Log);
    return FolderPath;
}

std::int64_t TWorkingFolder::FreeSpace(const std::wstring& Folder) { return CorvelUtils::AppDiskGetFreeSpace(Folder); }

std::wstring WorkingFolderParent(const TInstallerOptions& Options)
{
    return Options.Folder ? *Options.Folder : WindowsTempFolder();
}

void TWorkingFolder::RemoveMadeOnTheWay()
{
    // Deepest first; one that is not empty (something else is in it now) stays, and so do the
    // folders above it.
    for (auto Folder = MadeOnTheWay.rbegin(); Folder != MadeOnTheWay.rend(); ++Folder) {
        const TNoWaitOpen Open = OpenToDelete(*Folder);
        const DWORD Attributes = Open.Handle ? AttributesOf(Open.Handle.Get()) : INVALID_FILE_ATTRIBUTES;
        if (Attributes == INVALID_FILE_ATTRIBUTES || !(Attributes & FILE_ATTRIBUTE_DIRECTORY) || IsLink(Attributes) ||
            !DeleteThroughHandle(Open.Handle.Get(), *Folder).empty())
            break;
    }
    MadeOnTheWay.clear();
}

void TWorkingFolder::Release()
{
    MadeOnTheWay.clear();
    Held->Folder.Reset();
    FolderPath.clear();
    IsProtected = false;
}

void TWorkingFolder::Keep()
{
    if (Held->Folder) {
        // Made new in the folder this run made and holds: nobody else could have put a link there.
        const std::wstring Mark = FolderPath + KEPT_FOR_DEBUG_MARK;
        const TFileHandle File(CreateFileW(Mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        static const char Text[] = "Kept by --debug: later runs leave this folder alone. Delete it when done.\r\n";
        DWORD Written = 0;
        if (File)
            WriteFile(File.Get(), Text, sizeof Text - 1, &Written, nullptr);
    }
    Release();
}

std::wstring TWorkingFolder::Remove()
{
    if (!Held->Folder)
        return L"";
    const std::wstring Path = CorvelUtils::ExcludeTrailingPathDelimiter(FolderPath);
    std::wstring Problem = EmptyFolder(Held->Folder.Get(), Path);
    // The held handle shares no delete: it goes first, and the folder is opened again, as
    // itself and never through a link, to be deleted through that handle.
    std::vector<std::wstring> Made = std::move(MadeOnTheWay);
    Release();
    if (!Problem.empty())
        return Problem;
    {
        const TNoWaitOpen Deleting = OpenToDelete(Path);
        if (!Deleting.Handle || AttributesOf(Deleting.Handle.Get()) == INVALID_FILE_ATTRIBUTES)
            return WhyNotOpened(Deleting, Path);
        if (Problem = DeleteThroughHandle(Deleting.Handle.Get(), Path); !Problem.empty())
            return Problem;
    }
    MadeOnTheWay = std::move(Made);
    RemoveMadeOnTheWay();
    return L"";
}

} // namespace CorvelInstaller
