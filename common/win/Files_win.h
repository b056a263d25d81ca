#pragma once
// Files, folders and drives: free space, whether a file exists, the program's own and the
// system's folders, folders made whole, streams saved to and read from files.
#include "CorvelErrors.h"
#include "CorvelStream.h"
#include "CorvelStrings.h"
#include "VirtualBoxSettings.h"
#include "Win32Handle_win.h"

#include <cstdint>
#include <optional>
#include <string>

namespace CorvelUtils {

// Free bytes on the volume that holds Fn, or -1 when the system will not tell.
std::int64_t AppDiskGetFreeSpace(const std::wstring& Fn);

// Copies Stream from its position to its end into FileName; one result line in Output. True
// when the file was written whole.
bool StreamSaveToFile(TStream& Stream, const std::wstring& FileName, TStrings& Output);

// The free bytes of the drive that holds Folder or, when Folder does not exist yet, its nearest
// existing parent; nothing when the system cannot tell.
std::optional<std::uint64_t> FreeBytesAt(const std::wstring& Folder);

// True when Path names an existing file; a folder does not count.
bool IsExistingFile(const std::wstring& Path);

// Path made absolute, without a trailing delimiter (".." and "." resolved).
std::wstring FullPath(const std::wstring& Path);
// The same path, as Windows compares paths: without regard to letter case.
bool SamePath(const std::wstring& A, const std::wstring& B);

// Creates Path with all missing parents; true when Path is a folder afterwards. With Replace,
// a link found at Path itself (not at a parent) is removed and a real folder made in its place.
enum class TLinkAtPath { Keep, Replace };
bool ForceDirectories(const std::wstring& Path, TLinkAtPath Link = TLinkAtPath::Keep);

// The per-user local application-data folder, created when missing; empty when the system
// cannot name it.
std::wstring LocalAppDataFolder();
// The 64-bit Program Files folder; empty when the system cannot name it.
std::wstring ProgramFilesFolder();

// VirtualBox's settings file at Path, as whoever this program acts as now reads it: missing, not
// readable (or larger than any settings file), or its text.
TSettingsRead ReadVirtualBoxSettingsFile(const std::wstring& Path);
// The folder of the account Token (null: this program's) profile, from the system.
std::wstring ProfileFolder(void* Token = nullptr);

// A read stream over a file, for the installer's own executable and for tests.
class TFileStream final : public TStream {
public:
    // Opens FileName for reading; raises EStreamError when it cannot. KeepWritersOut: nobody may
    // write, rename or delete the file while this stream lives (an open for that fails).
    explicit TFileStream(const std::wstring& FileName, bool KeepWritersOut = false);
    // Reads through Opened, a file opened for reading by the caller; FileName names it in errors.
    TFileStream(TFileHandle Opened, const std::wstring& FileName);

    std::int64_t Position() const override { return Pos; }
    void Seek(std::int64_t NewPosition) override;
    std::int64_t Size() const override { return FileSize; }
    std::size_t Read(void* Buffer, std::size_t Count) override;

private:
    TFileHandle Handle;
    std::int64_t FileSize = 0;
    std::int64_t Pos = 0;
};

} // namespace CorvelUtils
