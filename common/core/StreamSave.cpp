#include "StreamSave.h"

#include <vector>

namespace CorvelUtils {

bool StreamSaveToFileWith(TStream& Stream, const std::wstring& FileName, TStrings& Output,
                          const TFileCreator& CreateFile, const std::function<void()>& Pump) noexcept
{
    // The copy goes through one block-sized buffer whatever the payload's size; bytes that
    // are already in memory (a resource in the loaded image) are written from where they are.
    auto CopyUnblocked = [&Pump](TStream& FromStream, IWriteFile& ToStream) {
        std::vector<std::uint8_t> Block;
        auto CopyBlock = [&](std::size_t Count) {
            if (const std::uint8_t* Direct = FromStream.InPlace()) {
                ToStream.Write(Direct, Count);
                FromStream.Seek(FromStream.Position() + static_cast<std::int64_t>(Count));
                return;
            }
            Block.resize(Byte_Count);
            FromStream.ReadBuffer(Block.data(), Count);
            ToStream.Write(Block.data(), Count);
        };
        while (FromStream.Position() + Byte_Count < FromStream.Size()) {
            CopyBlock(Byte_Count);
            if (Pump)
                Pump();
        }
        const std::int64_t Rest = FromStream.Size() - FromStream.Position();
        if (Rest > 0)
            CopyBlock(static_cast<std::size_t>(Rest));
    };

    std::unique_ptr<IWriteFile> FileStream;
    try {
        FileStream = CreateFile(FileName);
        CopyUnblocked(Stream, *FileStream);
        FileStream->Close();
        FileStream.reset();
        Output.Add(STREAM_SAVED_PREFIX + FileName);
        return true;
    } catch (...) {
        if (FileStream)
            FileStream->Discard();
    }
    try {
        Output.Add(STREAM_NOT_SAVED_PREFIX + FileName);
    } catch (...) {
        // Nothing is left to report the failure to.
    }
    return false;
}

} // namespace CorvelUtils
