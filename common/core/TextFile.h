#pragma once
// The text of a small settings file, whatever a user's editor saved it as: UTF-8 with or
// without a byte-order mark, UTF-16 little- or big-endian with one (Notepad's "Unicode"), or
// the system's ANSI code page. Read as UTF-8, written back in the encoding it came in.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace CorvelUtils {

enum class TTextEncoding { Utf8, Utf16LE, Utf16BE, Ansi };

// The system's ANSI code page, strict both ways: nothing when the bytes are not text of the
// code page, or when the text has a character the code page lacks.
struct TAnsiCodePage {
    std::function<std::optional<std::string>(std::string_view Bytes)> ToUtf8;
    std::function<std::optional<std::string>(std::string_view Utf8)> FromUtf8;
};

struct TDecodedText {
    TTextEncoding Encoding = TTextEncoding::Utf8;
    std::string Utf8; // a UTF-8 file's own byte-order mark stays in front
};

// Nothing when the bytes are no text in any of the encodings (a UTF-16 file cut in the
// middle of a character, a lone surrogate, zero bytes without a byte-order mark): such a file
// must be left as it is.
std::optional<TDecodedText> DecodeTextFile(std::string_view Bytes, const TAnsiCodePage& Ansi);

// Utf8 in Encoding, with the byte-order mark that encoding had. Text the ANSI code page
// cannot hold is written as UTF-8 with a byte-order mark, which reads back the same.
std::string EncodeTextFile(const std::string& Utf8, TTextEncoding Encoding, const TAnsiCodePage& Ansi);

bool IsValidUtf8(std::string_view Bytes);

} // namespace CorvelUtils
