#pragma once
// Writing the rest of a stream into a new file, in 1 MiB blocks, reporting the outcome
// as exactly one log line. Never raises.
#include "CorvelStream.h"
#include "CorvelStrings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace CorvelUtils {

constexpr std::int32_t Byte_Count = 1048576;

inline const std::wstring STREAM_SAVED_PREFIX = L"Info: stream saved to ";
inline const std::wstring STREAM_NOT_SAVED_PREFIX = L"Error: could not save stream to ";

// A file opened for writing. Write raises EStreamError when not every byte is written;
// Close raises when the data cannot be committed. The destructor closes without raising.
class IWriteFile {
public:
    virtual ~IWriteFile() = default;
    virtual void Write(const void* Data, std::size_t Count) = 0;
    virtual void Close() = 0;
    // Removes the file written so far (a part of a file is of no use to anyone, and on a full
    // drive it holds the room others need); never raises.
    virtual void Discard() noexcept = 0;
};

// Creates (or empties) a file for writing; raises when it cannot.
using TFileCreator = std::function<std::unique_ptr<IWriteFile>(const std::wstring& FileName)>;

// True when the file was written whole; otherwise the part written is removed.
bool StreamSaveToFileWith(TStream& Stream, const std::wstring& FileName, TStrings& Output,
                          const TFileCreator& CreateFile, const std::function<void()>& Pump) noexcept;

} // namespace CorvelUtils
