/*
 * Checks how StreamSaveToFileWith copies a stream to a file, against a disk kept in memory.
 * TFakeDisk::Creator hands out TFile objects that write into Files and can be told to fail at
 * create, write or close. Afterwards a test reads what the disk gathered, such as block sizes,
 * files still open and files discarded, along with the one line in Out. The disk must outlive the
 * creator and its files, which refer back to it.
 */
#include "CorvelErrors.h"
#include "StreamSave.h"

#include <gtest/gtest.h>

#include <map>
#include <numeric>

using namespace CorvelUtils;

namespace {

struct TFakeDisk {
    std::map<std::wstring, std::vector<std::uint8_t>> Files;
    bool FailCreate = false;
    std::int64_t FailWriteAfter = -1; // bytes accepted before writes fail; -1: never
    bool FailClose = false;
    // Raised by the constructor and lowered by Close, Discard or, if neither ran, the destructor,
    // so 0 at the end means that no file was left open.
    int OpenFiles = 0;
    std::vector<std::size_t> WriteSizes;
    std::vector<const std::vector<std::uint8_t>*> Discarded; // files removed after a failure

    TFileCreator Creator()
    {
        return [this](const std::wstring& Name) -> std::unique_ptr<IWriteFile> {
            if (FailCreate)
                throw EStreamError("cannot create");
            Files[Name].clear();
            return std::make_unique<TFile>(*this, Files[Name]);
        };
    }

    struct TFile final : IWriteFile {
        TFile(TFakeDisk& Disk, std::vector<std::uint8_t>& Data) : Disk(Disk), Data(Data) { ++Disk.OpenFiles; }
        ~TFile() override
        {
            if (Open)
                --Disk.OpenFiles;
        }
        void Write(const void* P, std::size_t N) override
        {
            // Tested before anything is stored, so a refused write leaves Data unchanged. With a
            // limit of 1048586 the first block of 1048576 fits, and the second would reach 2097152
            // and throws.
            if (Disk.FailWriteAfter >= 0 && static_cast<std::int64_t>(Data.size() + N) > Disk.FailWriteAfter)
                throw EStreamError("disk full");
            Disk.WriteSizes.push_back(N);
            auto* B = static_cast<const std::uint8_t*>(P);
            Data.insert(Data.end(), B, B + N);
        }
        void Close() override
        {
            // Cleared before the possible throw, so that a Discard after a failed close does
            // nothing and the destructor does not count the file twice.
            Open = false;
            --Disk.OpenFiles;
            if (Disk.FailClose)
                throw EStreamError("flush failed");
        }
        // As the real one: through the open file; after a failed close nothing is left to do it.
        void Discard() noexcept override
        {
            if (!Open)
                return;
            Open = false;
            --Disk.OpenFiles;
            Disk.Discarded.push_back(&Data);
        }
        TFakeDisk& Disk;
        std::vector<std::uint8_t>& Data;
        bool Open = true;
    };
};

std::vector<std::uint8_t> Pattern(std::size_t N)
{
    std::vector<std::uint8_t> V(N);
    // The low byte of the first term alone would repeat every 256 bytes; the second term changes
    // every 2048, so index 0 gives 0 and index 2048 gives 1.
    for (std::size_t I = 0; I < N; ++I)
        V[I] = static_cast<std::uint8_t>((I * 131) ^ (I >> 11));
    return V;
}

} // namespace

TEST(StreamSaveToFile, BlockSizesAndPumpsAtTheBoundaries)
{
    struct TCase {
        std::size_t Size;
        std::vector<std::size_t> Writes;
        int Pumps;
    };
    // The pump runs between two blocks and not after the last: 1048577 bytes make blocks of
    // 1048576 and 1 with one pump between them, and three full blocks make two pumps.
    const TCase Cases[] = {
        {0, {}, 0},
        {1, {1}, 0},
        {1048576, {1048576}, 0},
        {1048577, {1048576, 1}, 1},
        {3 * 1048576, {1048576, 1048576, 1048576}, 2},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Size);
        const auto Source = Pattern(C.Size);
        TMemoryStream Stream(Source);
        TFakeDisk Disk;
        TStringList Out;
        int Pumps = 0;
        EXPECT_TRUE(StreamSaveToFileWith(Stream, L"C:\\w\\f.bin", Out, Disk.Creator(), [&] { ++Pumps; }));
        EXPECT_EQ(Disk.WriteSizes, C.Writes);
        EXPECT_EQ(Pumps, C.Pumps);
        EXPECT_EQ(Disk.Files[L"C:\\w\\f.bin"], Source);
        EXPECT_EQ(Out.All(), std::vector<std::wstring>{L"Info: stream saved to C:\\w\\f.bin"});
        EXPECT_EQ(Stream.Position(), Stream.Size());
        EXPECT_EQ(Disk.OpenFiles, 0);
        EXPECT_TRUE(Disk.Discarded.empty());
    }
}

TEST(StreamSaveToFile, CopiesFromTheCurrentPosition)
{
    const auto Source = Pattern(5000);
    TMemoryStream Stream(Source);
    Stream.Seek(1234);
    TFakeDisk Disk;
    TStringList Out;
    StreamSaveToFileWith(Stream, L"f", Out, Disk.Creator(), nullptr);
    EXPECT_EQ(Disk.Files[L"f"], std::vector<std::uint8_t>(Source.begin() + 1234, Source.end()));
}

TEST(StreamSaveToFile, EveryFailureIsOneErrorLineAndTheFileIsClosedAndRemoved)
{
    struct TCase {
        const char* Name;
        bool FailCreate;
        std::int64_t FailWriteAfter;
        bool FailClose;
        bool Removed; // the part written
    };
    const TCase Cases[] = {
        {"cannot create", true, -1, false, false},
        {"write fails in the first block (a full drive)", false, 10, false, true},
        {"write fails after a full block", false, 1048576 + 10, false, true},
        {"close fails", false, -1, true, false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // 2097159 bytes make three blocks, so the limit in the third row is met in the second
        // block. The row where Close fails passes all three with a null pump, which must therefore
        // be accepted.
        TMemoryStream Stream(Pattern(2 * 1048576 + 7));
        TFakeDisk Disk;
        Disk.FailCreate = C.FailCreate;
        Disk.FailWriteAfter = C.FailWriteAfter;
        Disk.FailClose = C.FailClose;
        TStringList Out;
        EXPECT_FALSE(StreamSaveToFileWith(Stream, L"C:\\no\\f.bin", Out, Disk.Creator(), nullptr));
        EXPECT_EQ(Out.All(), std::vector<std::wstring>{L"Error: could not save stream to C:\\no\\f.bin"});
        EXPECT_EQ(Disk.OpenFiles, 0);
        EXPECT_EQ(Disk.Discarded.size(), C.Removed ? 1u : 0u);
    }
}

TEST(StreamSaveToFile, ShortSourceReadIsAFailureNotASuccess)
{
    // A source whose size promises more than it delivers.
    class TLyingStream final : public TStream {
    public:
        std::int64_t Position() const override { return Pos; }
        void Seek(std::int64_t P) override { Pos = P; }
        std::int64_t Size() const override { return 100; }
        // Nothing is ever delivered, so a copy that trusted Size would wait for 100 bytes without
        // end; the zero must end it with the error line.
        std::size_t Read(void*, std::size_t) override { return 0; }
        std::int64_t Pos = 0;
    } Stream;
    TFakeDisk Disk;
    TStringList Out;
    StreamSaveToFileWith(Stream, L"f", Out, Disk.Creator(), nullptr);
    EXPECT_EQ(Out.All(), std::vector<std::wstring>{L"Error: could not save stream to f"});
}
