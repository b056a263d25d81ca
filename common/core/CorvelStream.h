#pragma once
// Byte streams with a position and a size: the sources that StreamSaveToFile copies from.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace CorvelUtils {

class TStream {
public:
    virtual ~TStream() = default;
    virtual std::int64_t Position() const = 0;
    virtual void Seek(std::int64_t NewPosition) = 0; // raises EStreamError outside 0..Size()
    virtual std::int64_t Size() const = 0;
    // Reads up to Count bytes at the position and advances it; returns the bytes read.
    virtual std::size_t Read(void* Buffer, std::size_t Count) = 0;

    // Reads exactly Count bytes or raises EStreamError.
    void ReadBuffer(void* Buffer, std::size_t Count);

    // The bytes at the position when the stream holds them in memory, so that they can be
    // written out without being copied first; nullptr otherwise.
    virtual const std::uint8_t* InPlace() const { return nullptr; }
};

// A read-only view over bytes that live elsewhere (a resource in the loaded image,
// a test fixture). Nothing is copied when the stream is made.
class TBytesStream : public TStream {
public:
    TBytesStream(const void* Data, std::size_t Length);
    std::int64_t Position() const override { return Pos; }
    void Seek(std::int64_t NewPosition) override;
    std::int64_t Size() const override { return static_cast<std::int64_t>(Length); }
    std::size_t Read(void* Buffer, std::size_t Count) override;
    const std::uint8_t* InPlace() const override { return Data + Pos; }

private:
    const std::uint8_t* Data;
    std::size_t Length;
    std::int64_t Pos = 0;
};

// A stream that owns its bytes.
class TMemoryStream final : public TBytesStream {
public:
    explicit TMemoryStream(std::vector<std::uint8_t> Bytes);
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

private:
    // Moving the vector in keeps its buffer's address, which the view already points at.
    std::vector<std::uint8_t> Owned;
};

// A window onto Length bytes of another stream from Start on: what lies after it is never read.
// Every block read through it is handed to Observe first (a digest of what is copied, in the
// same pass). The window reads through the base stream's position.
class TWindowStream final : public TStream {
public:
    using TObserver = std::function<void(const void* Data, std::size_t Count)>;
    TWindowStream(TStream& Base, std::int64_t Start, std::int64_t Length, TObserver Observe = nullptr);
    std::int64_t Position() const override { return Pos; }
    void Seek(std::int64_t NewPosition) override;
    std::int64_t Size() const override { return Length; }
    std::size_t Read(void* Buffer, std::size_t Count) override;

private:
    TStream& Base;
    std::int64_t Start, Length, Pos = 0;
    TObserver Observe;
};

} // namespace CorvelUtils
