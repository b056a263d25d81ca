/*
 * Serves bytes from memory or from a section of another stream, keeping the position between zero
 * and the size. Read may deliver less than asked and gives 0 at the end; ReadBuffer repeats it
 * until the count is met.
 */
#include "CorvelStream.h"

#include "CorvelErrors.h"

#include <cstring>
#include <string>
#include <utility>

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

// The base class is built before Owned, so it takes the address and size while Bytes still holds
// the data.
TMemoryStream::TMemoryStream(std::vector<std::uint8_t> Bytes)
    : TBytesStream(Bytes.data(), Bytes.size()), Owned(std::move(Bytes))
{
}

TWindowStream::TWindowStream(TStream& Base, std::int64_t Start, std::int64_t Length, TObserver Observe)
    : Base(Base), Start(Start), Length(Length), Observe(std::move(Observe))
{
    // Length is compared with what remains after Start, because Start + Length could overflow: in
    // 100 bytes, a window at 40 may have 60 bytes but not 61.
    if (Start < 0 || Length < 0 || Start > Base.Size() || Length > Base.Size() - Start)
        throw EStreamError("Stream window outside its data: " + std::to_string(Start) + "+" + std::to_string(Length));
}

void TWindowStream::Seek(std::int64_t NewPosition)
{
    if (NewPosition < 0 || NewPosition > Length)
        throw EStreamError("Stream seek outside its data: " + std::to_string(NewPosition));
    Pos = NewPosition;
}

std::size_t TWindowStream::Read(void* Buffer, std::size_t Count)
{
    const auto Left = static_cast<std::uint64_t>(Length - Pos);
    const std::size_t Wanted = Count < Left ? Count : static_cast<std::size_t>(Left);
    if (Wanted == 0)
        return 0;
    // The base is positioned anew for each read, since another user of it may have moved it in
    // between.
    Base.Seek(Start + Pos);
    const std::size_t Got = Base.Read(Buffer, Wanted);
    if (Got > 0 && Observe)
        Observe(Buffer, Got);
    Pos += static_cast<std::int64_t>(Got);
    return Got;
}

} // namespace CorvelUtils
