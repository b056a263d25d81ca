#include "CorvelStream.h"

#include "CorvelErrors.h"

#include <cstring>
#include <string>

namespace CorvelUtils {

void TStream::ReadBuffer(void* Buffer, std::size_t Count)
{
    auto* Dest = static_cast<std::uint8_t*>(Buffer);
    std::size_t Done = 0;
    while (Done < Count) {
        const std::size_t Got = Read(Dest + Done, Count - Done);
        if (Got == 0)
            throw EStreamError("Stream read error: " + std::to_string(Count - Done) + " bytes missing");
        Done += Got;
    }
}

TBytesStream::TBytesStream(const void* Data, std::size_t Length)
    : Data(static_cast<const std::uint8_t*>(Data)), Length(Length)
{
}

void TBytesStream::Seek(std::int64_t NewPosition)
{
    if (NewPosition < 0 || NewPosition > Size())
        throw EStreamError("Stream seek outside its data: " + std::to_string(NewPosition));
    Pos = NewPosition;
}

std::size_t TBytesStream::Read(void* Buffer, std::size_t Count)
{
    const auto Left = static_cast<std::size_t>(Size() - Pos);
    const std::size_t N = Count < Left ? Count : Left;
    if (N > 0)
        std::memcpy(Buffer, Data + Pos, N);
    Pos += static_cast<std::int64_t>(N);
    return N;
}

TMemoryStream::TMemoryStream(std::vector<std::uint8_t> Bytes)
    : TBytesStream(Bytes.data(), Bytes.size()), Owned(std::move(Bytes))
{
}

} // namespace CorvelUtils
