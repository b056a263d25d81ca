/*
 * Builds and parses ustar archives in memory, and checks an appliance against its SHA1 manifest.
 * The writer emits a 512-byte header per member and pads the data to whole blocks; the reader
 * walks those blocks, checking each header's sum before it uses the size that leads to the next.
 * Verification works on the reader's result: the descriptor's place first, then the digests, then
 * the names scanned from the descriptor.
 */
#include "Ova.h"

#include "Sha1.h"

#include <cstdio>
#include <cstring>
#include <string.h>
#include <stdexcept>

namespace {

constexpr std::size_t BLOCK = 512;

// Zero-padded octal digits, then snprintf's NUL in the last byte: 0644 in a field of 8 becomes
// "0000644". The value must fit in Width - 1 digits.
void PutOctal(char* Field, std::size_t Width, unsigned long long Value)
{
    std::snprintf(Field, Width, "%0*llo", static_cast<int>(Width - 1), Value);
}

// Stops at a NUL or the field's end and skips blanks, so an all-blank field reads as 0.
unsigned long long GetOctal(const char* Field, std::size_t Width)
{
    unsigned long long V = 0;
    for (std::size_t I = 0; I < Width && Field[I]; ++I) {
        if (Field[I] == ' ')
            continue;
        if (Field[I] < '0' || Field[I] > '7')
            throw std::runtime_error("bad number in a tar header");
        V = V * 8 + static_cast<unsigned>(Field[I] - '0');
    }
    return V;
}

// Counts the checksum field itself, bytes 148 to 155, as blanks, so the sum is the same before and
// after that field is filled in.
unsigned HeaderChecksum(const char* Header)
{
    unsigned Sum = 0;
    for (std::size_t I = 0; I < BLOCK; ++I)
        Sum += (I >= 148 && I < 156) ? ' ' : static_cast<unsigned char>(Header[I]);
    return Sum;
}

} // namespace

std::string WriteUstar(const std::vector<TTarMember>& Members)
{
    std::string Out;
    for (const auto& M : Members) {
        if (M.Name.size() > 99)
            throw std::runtime_error("member name too long for ustar: " + M.Name);
        char H[BLOCK] = {};
        std::memcpy(H, M.Name.data(), M.Name.size());
        PutOctal(H + 100, 8, 0644);
        PutOctal(H + 108, 8, 0);
        PutOctal(H + 116, 8, 0);
        PutOctal(H + 124, 12, M.Data.size());
        PutOctal(H + 136, 12, 0);
        H[156] = '0';
        std::memcpy(H + 257, "ustar", 6);
        std::memcpy(H + 263, "00", 2);
        // Has to follow the other fields, since the sum covers them. Six digits, a NUL at 154 and
        // the blank at 155 fill the field.
        PutOctal(H + 148, 7, HeaderChecksum(H));
        H[155] = ' ';
        Out.append(H, BLOCK);
        Out += M.Data;
        // 1000 bytes leave 488 in the last block and need 24 zeros; the outer modulo turns 512
        // into 0 when the data ends on a boundary.
        Out.append((BLOCK - M.Data.size() % BLOCK) % BLOCK, '\0');
    }
    return Out;
}

std::vector<TTarMember> ReadUstar(const std::string& Archive)
{
    std::vector<TTarMember> Members;
    std::size_t Pos = 0;
    while (Pos < Archive.size()) {
        if (Pos + BLOCK > Archive.size())
            throw std::runtime_error("the archive ends inside a header");
        const char* H = Archive.data() + Pos;
        bool AllZero = true;
        for (std::size_t I = 0; I < BLOCK && AllZero; ++I)
            AllZero = H[I] == 0;
        if (AllZero)
            break; // end-of-archive blocks
        if (GetOctal(H + 148, 8) != HeaderChecksum(H))
            throw std::runtime_error("a tar header's checksum does not match");
        const std::size_t Size = static_cast<std::size_t>(GetOctal(H + 124, 12));
        TTarMember M;
        // A name that fills all 100 bytes has no NUL, hence the bounded length.
        M.Name.assign(H, strnlen(H, 100));
        Pos += BLOCK;
        // Compared by subtraction because Pos + Size could wrap; the header check above keeps Pos
        // within the archive.
        if (Size > Archive.size() - Pos)
            throw std::runtime_error("the archive is truncated inside member " + M.Name);
        M.Data = Archive.substr(Pos, Size);
        Pos += Size + (BLOCK - Size % BLOCK) % BLOCK;
        Members.push_back(std::move(M));
    }
    if (Members.empty())
        throw std::runtime_error("the archive holds no member");
    return Members;
}

std::vector<std::string> VirtualSystemNames(const std::string& Descriptor)
{
    std::vector<std::string> Names;
    // The trailing blank keeps longer element names such as VirtualSystemCollection from matching.
    const std::string Tag = "<VirtualSystem ";
    for (auto P = Descriptor.find(Tag); P != std::string::npos; P = Descriptor.find(Tag, P + 1)) {
        const auto End = Descriptor.find('>', P);
        const std::string Element = Descriptor.substr(P, End == std::string::npos ? std::string::npos : End - P);
        const auto Id = Element.find("ovf:id=\"");
        if (Id == std::string::npos)
            continue;
        const auto Close = Element.find('"', Id + 8);
        Names.push_back(Element.substr(Id + 8, Close - Id - 8));
    }
    return Names;
}

std::vector<std::string> VerifyOva(const std::string& Archive)
{
    const auto Members = ReadUstar(Archive);
    if (Members.front().Name.size() < 4 ||
        Members.front().Name.compare(Members.front().Name.size() - 4, 4, ".ovf") != 0)
        throw std::runtime_error("the first member is not an OVF descriptor");
    // Points into Members. With several .mf members the last one wins, and the others need digests
    // like any member.
    const TTarMember* Manifest = nullptr;
    for (const auto& M : Members)
        if (M.Name.size() > 3 && M.Name.compare(M.Name.size() - 3, 3, ".mf") == 0)
            Manifest = &M;
    if (!Manifest)
        throw std::runtime_error("the appliance has no manifest");
    // Lines of the form: SHA1(name)= hex
    for (const auto& M : Members) {
        if (&M == Manifest)
            continue;
        const std::string Key = "SHA1(" + M.Name + ")= ";
        const auto P = Manifest->Data.find(Key);
        if (P == std::string::npos)
            throw std::runtime_error("the manifest does not list " + M.Name);
        const std::string Expected = Manifest->Data.substr(P + Key.size(), 40);
        // An exact text comparison against lower-case hex, so upper-case digits in a manifest
        // fail.
        if (Expected != Sha1Hex(M.Data))
            throw std::runtime_error("the SHA1 digest of " + M.Name + " does not match the manifest");
    }
    const auto Names = VirtualSystemNames(Members.front().Data);
    if (Names.empty())
        throw std::runtime_error("the descriptor declares no virtual system");
    return Names;
}
