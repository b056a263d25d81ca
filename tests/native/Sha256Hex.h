#pragma once
// SHA-256 in lower-case hex, from OpenSSL: the tests' own reference for what the build records
// and what the program computes with Windows' hash functions.
#include <openssl/evp.h>

#include <string>

inline std::string Sha256Hex(const std::string& Bytes)
{
    unsigned char Digest[EVP_MAX_MD_SIZE];
    unsigned int Length = 0;
    EVP_Digest(Bytes.data(), Bytes.size(), Digest, &Length, EVP_sha256(), nullptr);
    static const char Hex[] = "0123456789abcdef";
    std::string Text;
    for (unsigned int I = 0; I < Length; ++I)
        Text += {Hex[Digest[I] >> 4], Hex[Digest[I] & 15]};
    return Text;
}
