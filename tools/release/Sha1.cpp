/*
 * Computes SHA-1 in one call: pads a copy of the input to whole 64-byte blocks, folds each block
 * into five running words, and prints those as 40 hex digits.
 */
#include "Sha1.h"

#include <cstdint>
#include <cstdio>

namespace {

// N must be 1 to 31; 0 would shift by 32, which is undefined.
std::uint32_t Rotl(std::uint32_t V, int N) { return (V << N) | (V >> (32 - N)); }

} // namespace

std::string Sha1Hex(const std::string& Bytes)
{
    std::uint32_t H[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string Msg = Bytes;
    const std::uint64_t BitLength = static_cast<std::uint64_t>(Bytes.size()) * 8;
    Msg += static_cast<char>(0x80);
    // Leaves 8 bytes for the bit length, big-endian. A 3-byte input fills one block; a 56-byte one
    // grows to 120 and takes two.
    while (Msg.size() % 64 != 56)
        Msg += '\0';
    for (int I = 7; I >= 0; --I)
        Msg += static_cast<char>((BitLength >> (I * 8)) & 0xFF);
    for (std::size_t Chunk = 0; Chunk < Msg.size(); Chunk += 64) {
        std::uint32_t W[80];
        for (int I = 0; I < 16; ++I) {
            W[I] = 0;
            // Without the unsigned cast, a negative char would sign-extend over the bytes already
            // gathered.
            for (int K = 0; K < 4; ++K)
                W[I] = (W[I] << 8) | static_cast<std::uint8_t>(Msg[Chunk + I * 4 + K]);
        }
        for (int I = 16; I < 80; ++I)
            W[I] = Rotl(W[I - 3] ^ W[I - 8] ^ W[I - 14] ^ W[I - 16], 1);
        std::uint32_t A = H[0], B = H[1], C = H[2], D = H[3], E = H[4];
        for (int I = 0; I < 80; ++I) {
            std::uint32_t F, K;
            if (I < 20) {
                F = (B & C) | (~B & D);
                K = 0x5A827999;
            } else if (I < 40) {
                F = B ^ C ^ D;
                K = 0x6ED9EBA1;
            } else if (I < 60) {
                F = (B & C) | (B & D) | (C & D);
                K = 0x8F1BBCDC;
            } else {
                F = B ^ C ^ D;
                K = 0xCA62C1D6;
            }
            const std::uint32_t T = Rotl(A, 5) + F + E + K + W[I];
            E = D;
            D = C;
            C = Rotl(B, 30);
            B = A;
            A = T;
        }
        H[0] += A;
        H[1] += B;
        H[2] += C;
        H[3] += D;
        H[4] += E;
    }
    // Each snprintf's NUL is overwritten by the next word's first digit; the last one needs the
    // 41st byte.
    char Out[41];
    for (int I = 0; I < 5; ++I)
        std::snprintf(Out + I * 8, 9, "%08x", H[I]);
    return std::string(Out, 40);
}
