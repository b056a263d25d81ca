// Settings files as editors save them: each fixture read, a value changed as the starter
// changes it, and written back in its own encoding.
#include "IniFile.h"
#include "TextFile.h"

#include <gtest/gtest.h>

using namespace CorvelUtils;

namespace {

// A stand-in for the ANSI code page: Latin-1 above 0xA0, nothing in 0x80..0x9F.
TAnsiCodePage Latin1()
{
    TAnsiCodePage C;
    // Bytes from 0xA0 up become two UTF-8 bytes: 0xEB gives 0xC0 | 3 = 0xC3, then 0x80 | 0x2B =
    // 0xAB.
    C.ToUtf8 = [](std::string_view Bytes) -> std::optional<std::string> {
        std::string Out;
        for (unsigned char B : Bytes) {
            // One byte of this range refuses the whole text, which the 0x81 case in
            // WhatIsNoTextIsRefused relies on.
            if (B >= 0x80 && B < 0xA0)
                return std::nullopt;
            if (B < 0x80) {
                Out += static_cast<char>(B);
            } else {
                Out += static_cast<char>(0xC0 | (B >> 6));
                Out += static_cast<char>(0x80 | (B & 0x3F));
            }
        }
        return Out;
    };
    C.FromUtf8 = [](std::string_view Utf8) -> std::optional<std::string> {
        std::string Out;
        for (std::size_t I = 0; I < Utf8.size(); ++I) {
            const auto B = static_cast<unsigned char>(Utf8[I]);
            if (B < 0x80) {
                Out += static_cast<char>(B);
            } else if ((B & 0xE0) == 0xC0 && I + 1 < Utf8.size() && B <= 0xC3) {
                Out += static_cast<char>(((B & 0x1F) << 6) | (static_cast<unsigned char>(Utf8[++I]) & 0x3F));
            } else {
                // Longer sequences and lead bytes above 0xC3 end here; the Japanese path of the
                // ANSI test does so at its 0xE6.
                return std::nullopt;
            }
        }
        return Out;
    };
    return C;
}

std::string Utf16(const std::u16string& Text, bool BigEndian)
{
    std::string Out = BigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Code units go out as they are, with no pairing of surrogates, so the refusal test can build
    // malformed UTF-16 with this.
    for (char16_t U : Text) {
        const char Hi = static_cast<char>(U >> 8), Lo = static_cast<char>(U & 0xFF);
        Out += BigEndian ? Hi : Lo;
        Out += BigEndian ? Lo : Hi;
    }
    return Out;
}

const std::string ZOE_PATH = "C:\\Users\\Zo\xC3\xAB\\VBoxManage.exe"; // "Zoë" in UTF-8

} // namespace

TEST(TextFile, EachEncodingIsReadAndWrittenBackInItsOwnEncoding)
{
    struct TCase {
        const char* Name;
        std::string File;
        TTextEncoding Encoding;
        std::string Expected; // the file after VBoxManagePath is set to ZOE_PATH
    };
    const std::u16string Ini16 = u"[AppConfig]\r\nVBoxManagePath=C:\\Zo\u00EB\\old.exe\r\n";
    const std::u16string Out16 = u"[AppConfig]\r\nVBoxManagePath=C:\\Users\\Zo\u00EB\\VBoxManage.exe\r\n";
    const TCase Cases[] = {
        {"UTF-8", "[AppConfig]\r\nVBoxManagePath=C:\\old.exe\r\n", TTextEncoding::Utf8,
         "[AppConfig]\r\nVBoxManagePath=" + ZOE_PATH + "\r\n"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[AppConfig]\r\nVBoxManagePath=C:\\old.exe\r\n",
         TTextEncoding::Utf8, "\xEF\xBB\xBF[AppConfig]\r\nVBoxManagePath=" + ZOE_PATH + "\r\n"},
        {"UTF-16 LE (Notepad's Unicode)", Utf16(Ini16, false), TTextEncoding::Utf16LE, Utf16(Out16, false)},
        {"UTF-16 BE", Utf16(Ini16, true), TTextEncoding::Utf16BE, Utf16(Out16, true)},
        {"the ANSI code page", "[AppConfig]\r\nVBoxManagePath=C:\\Zo\xEB\\old.exe\r\n", TTextEncoding::Ansi,
         "[AppConfig]\r\nVBoxManagePath=C:\\Users\\Zo\xEB\\VBoxManage.exe\r\n"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const auto Decoded = DecodeTextFile(C.File, Latin1());
        ASSERT_TRUE(Decoded);
        // Both UTF-8 cases expect the same Encoding value, so a byte-order mark can only come back
        // through Decoded->Utf8, and Parse and Serialize have to carry it along as well.
        EXPECT_EQ(Decoded->Encoding, C.Encoding);
        // Unchanged, a file is written back byte for byte.
        EXPECT_EQ(EncodeTextFile(Decoded->Utf8, Decoded->Encoding, Latin1()), C.File);

        TIniFile Ini = TIniFile::Parse(Decoded->Utf8);
        // The old path has to be found before it is replaced; for the marked file this shows that
        // the mark does not hide the first section name.
        EXPECT_NE(Ini.ReadString("AppConfig", "VBoxManagePath", ""), "");
        Ini.WriteString("AppConfig", "VBoxManagePath", ZOE_PATH);
        // Compares the whole file, so line ends, section name and byte-order mark all have to
        // survive the change.
        EXPECT_EQ(EncodeTextFile(Ini.Serialize(), Decoded->Encoding, Latin1()), C.Expected);
    }
}

TEST(TextFile, UTF16PathsAreReadAsTheUserWroteThem)
{
    const auto Decoded =
        DecodeTextFile(Utf16(u"[AppConfig]\r\nVBoxManagePath=D:\\Zo\u00EB\\x.exe\r\n", false), Latin1());
    ASSERT_TRUE(Decoded);
    EXPECT_EQ(TIniFile::Parse(Decoded->Utf8).ReadString("AppConfig", "VBoxManagePath", ""), "D:\\Zo\xC3\xAB\\x.exe");
}

TEST(TextFile, TextTheCodePageCannotHoldIsWrittenAsUTF8WithAMark)
{
    const std::string Japanese = "C:\\\xE6\x97\xA5\xE6\x9C\xAC\\VBoxManage.exe";
    const std::string Written =
        EncodeTextFile("[AppConfig]\r\nVBoxManagePath=" + Japanese + "\r\n", TTextEncoding::Ansi, Latin1());
    ASSERT_EQ(Written.rfind("\xEF\xBB\xBF", 0), 0u);
    const auto Again = DecodeTextFile(Written, Latin1());
    ASSERT_TRUE(Again);
    EXPECT_EQ(TIniFile::Parse(Again->Utf8).ReadString("AppConfig", "VBoxManagePath", ""), Japanese);
}

TEST(TextFile, WhatIsNoTextIsRefused)
{
    struct TCase {
        const char* Name;
        std::string File;
    };
    // The unmarked UTF-16 case passes its length, 6, because a string built from the bare literal
    // would end at the first zero byte. In the last case 0xC3 would be a valid Latin-1 byte, so a
    // refusal shows that the mark rules out the code page.
    const TCase Cases[] = {
        {"UTF-16 cut in the middle of a character", Utf16(u"[AppConfig]", false) + "A"},
        {"a lone high surrogate", Utf16(u"[A\xD800]", false)},
        {"a lone low surrogate", Utf16(u"[A\xDC00]", true)},
        {"UTF-16 without a byte-order mark", std::string("[\0A\0]\0", 6)},
        {"bytes the code page has no character for", "[AppConfig]\r\nX=\x81\r\n"},
        {"a byte-order mark before broken UTF-8", "\xEF\xBB\xBF[A]\r\nX=\xC3\r\n"},
    };
    for (const auto& C : Cases)
        EXPECT_FALSE(DecodeTextFile(C.File, Latin1())) << C.Name;
}

TEST(TextFile, Utf8Validity)
{
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("plain"));
    EXPECT_TRUE(IsValidUtf8("Zo\xC3\xAB \xF0\x9F\x98\x80"));
    EXPECT_FALSE(IsValidUtf8("Zo\xEB"));
    // The two bytes would decode to 0x2F, a slash, which has to be written as one byte.
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));         // overlong
    // Decodes to (0xD << 12) | (0x20 << 6) = 0xD800.
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));     // a surrogate
    // Decodes to (4 << 18) | (0x10 << 12) = 0x110000, one past the last code point.
    EXPECT_FALSE(IsValidUtf8("\xF4\x90\x80\x80")); // beyond U+10FFFF
    EXPECT_FALSE(IsValidUtf8("\xE6\x97"));         // cut short
}
