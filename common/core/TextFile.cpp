/*
 * Brings a text file's bytes to UTF-8 and back, keeping track of the encoding so that the file can
 * be written in the form it had. DecodeTextFile tries byte-order marks first, then plain UTF-8,
 * then the ANSI code page, and gives nothing rather than damaged text. EncodeTextFile takes the
 * encoding found there. NextCodePoint is the strict decoder behind both the validity check and the
 * way to UTF-16.
 */
#include "TextFile.h"

#include <cstdint>

namespace CorvelUtils {

namespace {

const std::string UTF8_BOM = "\xEF\xBB\xBF";

// Decodes one UTF-8 sequence at I; false for anything that is not shortest-form UTF-8 of a
// scalar value.
bool NextCodePoint(std::string_view S, std::size_t& I, char32_t& Cp)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative and the shifts
    // and comparisons would go wrong.
    const auto Byte = [&](std::size_t K) { return static_cast<unsigned char>(S[K]); };
    const unsigned char B0 = Byte(I);
    std::size_t Length = 0;
    if (B0 < 0x80) {
        Cp = B0;
        Length = 1;
    } else if ((B0 & 0xE0) == 0xC0) {
        Cp = B0 & 0x1F;
        Length = 2;
    } else if ((B0 & 0xF0) == 0xE0) {
        Cp = B0 & 0x0F;
        Length = 3;
    } else if ((B0 & 0xF8) == 0xF0) {
        Cp = B0 & 0x07;
        Length = 4;
    } else {
        return false;
    }
    if (I + Length > S.size())
        return false;
    for (std::size_t K = 1; K < Length; ++K) {
        if ((Byte(I + K) & 0xC0) != 0x80)
            return false;
        Cp = (Cp << 6) | (Byte(I + K) & 0x3F);
    }
    // Indexed by Length, this holds the smallest value that needs so many bytes. C0 80 decodes to
    // 0, below the 0x80 for two bytes, and is refused.
    static const char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (Cp < Least[Length] || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF))
        return false;
    I += Length;
    return true;
}

void AppendUtf8(std::string& Out, char32_t Cp)
{
    if (Cp < 0x80) {
        Out += static_cast<char>(Cp);
    } else if (Cp < 0x800) {
        Out += static_cast<char>(0xC0 | (Cp >> 6));
        Out += static_cast<char>(0x80 | (Cp & 0x3F));
    } else if (Cp < 0x10000) {
        Out += static_cast<char>(0xE0 | (Cp >> 12));
        Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Cp & 0x3F));
    } else {
        Out += static_cast<char>(0xF0 | (Cp >> 18));
        Out += static_cast<char>(0x80 | ((Cp >> 12) & 0x3F));
        Out += static_cast<char>(0x80 | ((Cp >> 6) & 0x3F));
        Out += static_cast<char>(0x80 | (Cp & 0x3F));
    }
}

std::optional<std::string> Utf16ToUtf8(std::string_view Body, bool BigEndian)
{
    // UTF-16 comes in whole two-byte units, so an odd length means a cut or foreign file.
    if (Body.size() % 2 != 0)
        return std::nullopt;
    auto Unit = [&](std::size_t K) {
        const auto A = static_cast<unsigned char>(Body[2 * K]), B = static_cast<unsigned char>(Body[2 * K + 1]);
        // The bytes 41 00 make 0x0041 in little-endian order and 0x4100 in big-endian order.
        return static_cast<char32_t>(BigEndian ? (A << 8 | B) : (B << 8 | A));
    };
    std::string Out;
    const std::size_t Units = Body.size() / 2;
    for (std::size_t K = 0; K < Units; ++K) {
        char32_t Cp = Unit(K);
        if (Cp >= 0xD800 && Cp <= 0xDBFF) {
            // A high surrogate at the end or without a low one behind it fails the whole text;
            // nothing is replaced, since saving a replaced character would lose the original.
            if (K + 1 >= Units || Unit(K + 1) < 0xDC00 || Unit(K + 1) > 0xDFFF)
                return std::nullopt;
            // Advancing K here uses up the low half, so the loop does not meet it alone and refuse
            // it.
            Cp = 0x10000 + ((Cp - 0xD800) << 10) + (Unit(++K) - 0xDC00);
        } else if (Cp >= 0xDC00 && Cp <= 0xDFFF) {
            return std::nullopt;
        }
        AppendUtf8(Out, Cp);
    }
    return Out;
}

std::string Utf8ToUtf16(const std::string& Utf8, bool BigEndian)
{
    // The mark is always written, because DecodeTextFile recognises UTF-16 only by it and strips
    // it on the way in.
    std::string Out = BigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    auto PutUnit = [&](char32_t U) {
        const char Hi = static_cast<char>(U >> 8), Lo = static_cast<char>(U & 0xFF);
        Out += BigEndian ? Hi : Lo;
        Out += BigEndian ? Lo : Hi;
    };
    std::size_t I = 0;
    while (I < Utf8.size()) {
        char32_t Cp = 0;
        // A failed call does not move I, so the branch must step on by itself or the loop would
        // never end.
        if (!NextCodePoint(Utf8, I, Cp)) {
            Cp = 0xFFFD; // never met: the text comes from a decoded file and our own values
            ++I;
        }
        if (Cp >= 0x10000) {
            PutUnit(0xD800 + ((Cp - 0x10000) >> 10));
            PutUnit(0xDC00 + ((Cp - 0x10000) & 0x3FF));
        } else {
            PutUnit(Cp);
        }
    }
    return Out;
}

} // namespace

bool IsValidUtf8(std::string_view Bytes)
{
    std::size_t I = 0;
    char32_t Cp = 0;
    while (I < Bytes.size())
        if (!NextCodePoint(Bytes, I, Cp))
            return false;
    return true;
}

std::optional<TDecodedText> DecodeTextFile(std::string_view Bytes, const TAnsiCodePage& Ansi)
{
    // substr shortens at the end of the data, so files of fewer than two bytes simply do not
    // match. Neither FF nor FE can occur in valid UTF-8, so this test takes no UTF-8 file away
    // from the later ones.
    if (Bytes.substr(0, 2) == "\xFF\xFE" || Bytes.substr(0, 2) == "\xFE\xFF") {
        const bool BigEndian = Bytes[0] == '\xFE';
        auto Text = Utf16ToUtf8(Bytes.substr(2), BigEndian);
        if (!Text)
            return std::nullopt;
        return TDecodedText{BigEndian ? TTextEncoding::Utf16BE : TTextEncoding::Utf16LE, std::move(*Text)};
    }
    // A marked file that is not valid UTF-8 is refused, not tried as ANSI. The mark stays in the
    // returned text, which is how EncodeTextFile can write it back without knowing of it.
    if (Bytes.substr(0, 3) == UTF8_BOM) {
        if (!IsValidUtf8(Bytes.substr(3)))
            return std::nullopt;
        return TDecodedText{TTextEncoding::Utf8, std::string(Bytes)};
    }
    // Zero bytes without a byte-order mark: UTF-16 we cannot place, or no text at all.
    if (Bytes.find('\0') != std::string_view::npos)
        return std::nullopt;
    // UTF-8 goes before ANSI because a code page may accept nearly any bytes. Pure ASCII and empty
    // files therefore count as Utf8.
    if (IsValidUtf8(Bytes))
        return TDecodedText{TTextEncoding::Utf8, std::string(Bytes)};
    // Without a converter the result is the same as a failed conversion: no text.
    auto Text = Ansi.ToUtf8 ? Ansi.ToUtf8(Bytes) : std::nullopt;
    if (!Text)
        return std::nullopt;
    return TDecodedText{TTextEncoding::Ansi, std::move(*Text)};
}

std::string EncodeTextFile(const std::string& Utf8, TTextEncoding Encoding, const TAnsiCodePage& Ansi)
{
    switch (Encoding) {
    case TTextEncoding::Utf16LE:
        return Utf8ToUtf16(Utf8, false);
    case TTextEncoding::Utf16BE:
        return Utf8ToUtf16(Utf8, true);
    case TTextEncoding::Ansi:
        // Text that the code page cannot hold is written as UTF-8 instead. The mark in front lets
        // DecodeTextFile recognise the new encoding on the next read.
        if (auto Bytes = Ansi.FromUtf8 ? Ansi.FromUtf8(Utf8) : std::nullopt)
            return *Bytes;
        return UTF8_BOM + Utf8;
    case TTextEncoding::Utf8:
        break;
    }
    // Nothing is added here: a mark the file had is still at the front of the text, and a file
    // without one stays without.
    return Utf8;
}

} // namespace CorvelUtils
