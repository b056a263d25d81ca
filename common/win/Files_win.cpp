// Files and folders: the read stream over a file, writing a stream to a file, existence, making
// folders, free space and the known folders.
#include "Files_win.h"
#include "DiskRoot.h"
#include "PathText.h"
#include "StreamSave.h"
#include "Win32Failure_win.h"
#include "Win32Handle_win.h"

#include <windows.h>
#include <shlobj.h>

#include <memory>

namespace CorvelUtils {

namespace {

// Writes a file that is either finished with Close or dropped with Discard. Destroying the object
// without Discard closes the handle and leaves on disk whatever was written.
class TWin32WriteFile final : public IWriteFile {
public:
    // DELETE access is what later lets Discard remove the file through this same handle. Others
    // may read the file meanwhile but not write, rename or delete it. CREATE_ALWAYS empties a file
    // that already exists.
    explicit TWin32WriteFile(const std::wstring& FileName)
        : File(CreateFileW(FileName.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr))
    {
        if (!File)
            throw EStreamError(Win32Failure("CreateFileW", GetLastError(), L"The file could not be created."));
    }

    void Write(const void* Data, std::size_t Count) override
    {
        DWORD Written = 0;
        // A short write counts as a failure too. A Count beyond 32 bits is cut by the cast, so
        // Written cannot match it and the call throws.
        if (!WriteFile(File.Get(), Data, static_cast<DWORD>(Count), &Written, nullptr) || Written != Count)
            throw EStreamError(Win32Failure("WriteFile", GetLastError(), L"The file could not be written."));
    }

    void Close() override
    {
        // Release gives the handle up before it is closed, so the destructor does not close it a
        // second time, even when CloseHandle fails.
        if (!CloseHandle(File.Release()))
            throw EStreamError(Win32Failure("CloseHandle", GetLastError(), L"The file could not be closed."));
    }

    // Through the handle this writer made the file with: the name may lead elsewhere by now.
    // (After a failed close there is no handle left, and the file stays.)
    void Discard() noexcept override
    {
        if (!File)
            return;
        // This only marks the file for deletion; it goes when Reset closes the handle.
        FILE_DISPOSITION_INFO Dispose{TRUE};
        SetFileInformationByHandle(File.Get(), FileDispositionInfo, &Dispose, sizeof(Dispose));
        File.Reset();
    }

private:
    TFileHandle File;
};

} // namespace

namespace {

std::wstring KnownFolderPath(const KNOWNFOLDERID& Folder, DWORD Flags)
{
    TCoTaskMemory<PWSTR> Path;
    if (FAILED(SHGetKnownFolderPath(Folder, Flags, nullptr, Path.Put())) || !Path)
        return {};
    return Path.Get();
}

} // namespace

// Works on the text of the path alone, so nothing need exist there. A relative path is completed
// from the current folder, and "." and ".." are resolved. Returns Path unchanged when the system
// cannot convert it.
std::wstring FullPath(const std::wstring& Path)
{
    const DWORD Needed = GetFullPathNameW(Path.c_str(), 0, nullptr, nullptr);
    if (Needed == 0)
        return Path;
    std::wstring Full(Needed, L'\0');
    // The first call returned the size with the null, this one returns the length without it, so
    // resizing drops the spare character.
    Full.resize(GetFullPathNameW(Path.c_str(), Needed, Full.data(), nullptr));
    return ExcludeTrailingPathDelimiter(Full);
}

// Compares text only, ignoring case by ordinal rules that do not depend on the user's language.
// Two spellings of one place differ unless both went through FullPath first.
bool SamePath(const std::wstring& A, const std::wstring& B)
{
    return CompareStringOrdinal(A.c_str(), -1, B.c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::wstring LocalAppDataFolder() { return KnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE); }

std::wstring ProgramFilesFolder() { return KnownFolderPath(FOLDERID_ProgramFilesX64, 0); }

namespace {

// Climbs until it meets something that exists, then creates the missing folders on the way back
// down. A file found anywhere along the path makes the whole call fail.
bool CreateWithParents(const std::wstring& Folder)
{
    const DWORD Attributes = GetFileAttributesW(Folder.c_str());
    if (Attributes != INVALID_FILE_ATTRIBUTES)
        return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const auto Sep = Folder.find_last_of(L"\\/");
    // The climb stops at a root: in "C:\Corvel" the separator follows the colon, so there is no
    // parent to create.
    if (Sep != std::wstring::npos && Sep > 0 && Folder[Sep - 1] != L':' && Folder[Sep - 1] != L'\\') {
        if (!CreateWithParents(Folder.substr(0, Sep)))
            return false;
    }
    if (CreateDirectoryW(Folder.c_str(), nullptr))
        return true;
    // Another program may have created the folder since the first look; that counts as success.
    const DWORD After = GetFileAttributesW(Folder.c_str());
    return After != INVALID_FILE_ATTRIBUTES && (After & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

// With Keep, a link to an existing folder is accepted as that folder. With Replace, only a link at
// Path itself is exchanged; anything else takes the ordinary way through CreateWithParents.
bool ForceDirectories(const std::wstring& Path, TLinkAtPath Link)
{
    const std::wstring Folder = ExcludeTrailingPathDelimiter(Path);
    if (Folder.empty())
        return false;
    const DWORD Attributes = GetFileAttributesW(Folder.c_str());
    if (Link == TLinkAtPath::Replace && Attributes != INVALID_FILE_ATTRIBUTES &&
        (Attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // Somebody put a link where our folder belongs: remove the link, never work through it.
        const BOOL Removed =
            (Attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(Folder.c_str()) : DeleteFileW(Folder.c_str());
        // Removing a link leaves its target untouched. CreateDirectoryW also fails if something
        // new has appeared at the name, so that is not accepted as our folder.
        if (!Removed || !CreateDirectoryW(Folder.c_str(), nullptr))
            return false;
        // Looks once more, because the result must be a real folder and not a link put there in
        // the meantime.
        const DWORD After = GetFileAttributesW(Folder.c_str());
        return After != INVALID_FILE_ATTRIBUTES && (After & FILE_ATTRIBUTE_DIRECTORY) &&
               !(After & FILE_ATTRIBUTE_REPARSE_POINT);
    }
    return CreateWithParents(Folder);
}

bool IsExistingFile(const std::wstring& Path)
{
    if (Path.empty())
        return false;
    const DWORD Attributes = GetFileAttributesW(Path.c_str());
    return Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::int64_t AppDiskGetFreeSpace(const std::wstring& Fn)
{
    const auto Root = DiskRootOf(Fn);
    if (!Root)
        return -1;
    // A folder on a volume mounted into a folder of another drive is measured on its own
    // volume, not on the drive letter's.
    std::wstring Volume = *Root;
    // Only paths that begin with a drive letter are looked up this way; for others, or when the
    // lookup fails, the root found above is measured.
    if (Fn.size() >= 3 && Fn[1] == L':' && IsPathDelimiter(Fn[2])) {
        wchar_t MountPoint[MAX_PATH + 1] = {};
        if (GetVolumePathNameW(Fn.c_str(), MountPoint, MAX_PATH + 1))
            Volume = MountPoint;
    }
    ULARGE_INTEGER FreeToCaller{}, Total{}, TotalFree{};
    if (!GetDiskFreeSpaceExW(Volume.c_str(), &FreeToCaller, &Total, &TotalFree))
        return -1;
    // This is the volume's whole free space, regardless of any quota on the caller; FreeBytesAt
    // reports what the caller may use.
    return static_cast<std::int64_t>(TotalFree.QuadPart);
}

bool StreamSaveToFile(TStream& Stream, const std::wstring& FileName, TStrings& Output)
{
    return StreamSaveToFileWith(
        Stream, FileName, Output,
        [](const std::wstring& Name) -> std::unique_ptr<IWriteFile> { return std::make_unique<TWin32WriteFile>(Name); },
        InstalledPump());
}

// State starts as Unreadable, so each early return reports that unless it says otherwise. Only a
// missing file or folder becomes Missing, which lets MachineFolderFromSettings use the default.
TSettingsRead ReadVirtualBoxSettingsFile(const std::wstring& Path)
{
    TSettingsRead Read;
    // Full sharing keeps VirtualBox free to write or replace its settings during the read. The
    // security flags matter if Path leads to a named pipe: its server may then identify this
    // program's user but not act as them.
    const TFileHandle File(CreateFileW(Path.c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr));
    if (!File) {
        const DWORD Error = GetLastError();
        if (Error == ERROR_FILE_NOT_FOUND || Error == ERROR_PATH_NOT_FOUND)
            Read.State = TSettingsRead::TState::Missing;
        return Read;
    }
    LARGE_INTEGER Size{};
    // VirtualBox's settings are kilobytes; a file far larger is none of its.
    if (!GetFileSizeEx(File.Get(), &Size) || Size.QuadPart > (16 << 20) || GetFileType(File.Get()) != FILE_TYPE_DISK)
        return Read;
    std::string Text(static_cast<std::size_t>(Size.QuadPart), '\0');
    DWORD Got = 0;
    // An empty file skips ReadFile and counts as read, with empty text.
    if (!Text.empty() &&
        (!ReadFile(File.Get(), Text.data(), static_cast<DWORD>(Text.size()), &Got, nullptr) || Got != Text.size()))
        return Read;
    Read.State = TSettingsRead::TState::Read;
    Read.Text = std::move(Text);
    return Read;
}

std::wstring ProfileFolder(void* Token)
{
    PWSTR Path = nullptr;
    std::wstring Folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Profile, 0, static_cast<HANDLE>(Token), &Path)) && Path)
        Folder = Path;
    // Needed even after a failed call; CoTaskMemFree accepts null.
    CoTaskMemFree(Path);
    return Folder;
}

// Neither sharing mode admits a writer while the stream is open. KeepWritersOut also refuses
// anyone who wants to delete or rename the file.
TFileStream::TFileStream(const std::wstring& FileName, bool KeepWritersOut)
    : TFileStream(
          TFileHandle(CreateFileW(FileName.c_str(), GENERIC_READ,
                                  KeepWritersOut ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr)),
          FileName)
{
}

// Takes ownership of Opened. With an invalid handle the message uses GetLastError, so no other
// system call may come between opening the file and this constructor.
TFileStream::TFileStream(TFileHandle Opened, const std::wstring& FileName) : Handle(std::move(Opened))
{
    if (!Handle)
        throw EStreamError(Win32Failure("CreateFileW", GetLastError(), L"\"" + FileName + L"\" could not be opened."));
    LARGE_INTEGER Size{};
    if (!GetFileSizeEx(Handle.Get(), &Size))
        throw EStreamError(
            Win32Failure("GetFileSizeEx", GetLastError(), L"\"" + FileName + L"\" could not be measured."));
    // Measured once; Seek keeps to this size for the life of the stream.
    FileSize = Size.QuadPart;
}

void TFileStream::Seek(std::int64_t NewPosition)
{
    // A position equal to FileSize is allowed: it is the end, where Read returns 0.
    if (NewPosition < 0 || NewPosition > FileSize)
        throw EStreamError("Stream seek outside the file: " + std::to_string(NewPosition));
    LARGE_INTEGER To{};
    To.QuadPart = NewPosition;
    if (!SetFilePointerEx(Handle.Get(), To, nullptr, FILE_BEGIN))
        throw EStreamError(Win32Failure("SetFilePointerEx", GetLastError(), L"The file could not be positioned."));
    Pos = NewPosition;
}

std::size_t TFileStream::Read(void* Buffer, std::size_t Count)
{
    DWORD Got = 0;
    // ReadFile counts in 32 bits, so one call asks for at most 1 GiB. A caller wanting more gets
    // less than Count and must go on reading until 0 comes back.
    const DWORD Want = Count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(Count);
    if (!ReadFile(Handle.Get(), Buffer, Want, &Got, nullptr))
        throw EStreamError(Win32Failure("ReadFile", GetLastError(), L"The file could not be read."));
    Pos += Got;
    return Got;
}

// Asks for the folder itself, then for one parent after another, until the system answers.
// "D:\VMs\Corvel" is followed by "D:\VMs" and then "D:", which is asked as "D:\".
std::optional<std::uint64_t> FreeBytesAt(const std::wstring& Folder)
{
    // A user's machine folder need not exist before the first import: its nearest existing
    // parent is on the same drive.
    std::wstring Place = Folder;
    while (!Place.empty()) {
        ULARGE_INTEGER Free{};
        if (GetDiskFreeSpaceExW(IncludeTrailingPathDelimiter(Place).c_str(), &Free, nullptr, nullptr))
            return Free.QuadPart;
        // The search starts before the last character, so a trailing backslash does not cost a
        // step that changes nothing.
        const auto Cut = Place.find_last_of(L'\\', Place.size() > 1 ? Place.size() - 2 : 0);
        // A cut below 2 would leave less than a drive, or only the start of "\\server", so the
        // climb ends there.
        if (Cut == std::wstring::npos || Cut < 2)
            break;
        Place.resize(Cut);
    }
    return std::nullopt;
}

} // namespace CorvelUtils
