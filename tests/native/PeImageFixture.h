#pragma once
// Small PE32+ files for the installer-file tests: headers, sections of chosen raw sizes, an
// optional COFF symbol table with its strings, and a certificate table as signing appends it.
#include <cstdint>
#include <string>
#include <vector>

namespace PeFixture {

inline void Put(std::string& File, std::size_t Offset, std::uint64_t Value, int Bytes)
{
    if (File.size() < Offset + Bytes)
        File.resize(Offset + Bytes, '\0');
    for (int I = 0; I < Bytes; ++I)
        File[Offset + I] = static_cast<char>((Value >> (8 * I)) & 0xFF);
}

constexpr std::size_t PE_OFFSET = 0x40;
constexpr std::size_t OPTIONAL_HEADER = PE_OFFSET + 24;
constexpr std::size_t SECURITY_ENTRY = OPTIONAL_HEADER + 112 + 8 * 4;
constexpr std::size_t HEADERS_SIZE = 0x200;

struct TImage {
    std::vector<std::uint32_t> SectionSizes{0x400, 0x200};
    std::uint32_t Symbols = 0;     // COFF symbols behind the sections
    std::uint32_t StringsSize = 0; // the string table's length field (counts itself)
};

// The image as a linker writes it; its length is where an appliance is appended.
inline std::string Image(const TImage& I = {})
{
    std::string File(HEADERS_SIZE, '\0');
    File[0] = 'M';
    File[1] = 'Z';
    Put(File, 0x3C, PE_OFFSET, 4);
    File.replace(PE_OFFSET, 4, std::string("PE\0\0", 4));
    Put(File, PE_OFFSET + 4, 0x8664, 2);
    Put(File, PE_OFFSET + 6, I.SectionSizes.size(), 2);
    Put(File, PE_OFFSET + 20, 240, 2);
    Put(File, OPTIONAL_HEADER, 0x20b, 2);
    Put(File, OPTIONAL_HEADER + 60, HEADERS_SIZE, 4);
    Put(File, OPTIONAL_HEADER + 108, 16, 4);
    std::size_t Raw = HEADERS_SIZE;
    for (std::size_t S = 0; S < I.SectionSizes.size(); ++S) {
        const std::size_t Header = OPTIONAL_HEADER + 240 + 40 * S;
        Put(File, Header + 16, I.SectionSizes[S], 4);
        Put(File, Header + 20, Raw, 4);
        Raw += I.SectionSizes[S];
    }
    File.resize(Raw, '\x90');
    if (I.Symbols || I.StringsSize) {
        Put(File, PE_OFFSET + 12, File.size(), 4);
        Put(File, PE_OFFSET + 16, I.Symbols, 4);
        File.append(18 * I.Symbols, 's');
        const std::size_t Strings = File.size();
        Put(File, Strings, I.StringsSize, 4);
        File.resize(Strings + (I.StringsSize < 4 ? 4 : I.StringsSize), 't');
    }
    return File;
}

// What signing does to the file: pads it to 8 bytes, appends the certificate table, and names
// the table in the security directory.
inline std::string Signed(std::string File, std::uint32_t CertificateSize = 1536)
{
    File.resize((File.size() + 7) / 8 * 8, '\0');
    Put(File, SECURITY_ENTRY, File.size(), 4);
    Put(File, SECURITY_ENTRY + 4, CertificateSize, 4);
    File.append(CertificateSize, 'c');
    return File;
}

} // namespace PeFixture
