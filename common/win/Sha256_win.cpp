#include "Sha256_win.h"
#include "SystemDll_win.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

#include "CorvelErrors.h"

namespace CorvelUtils {

namespace {

const char HEX_DIGITS[] = "0123456789abcdef";

void Check(NTSTATUS Status, const char* What)
{
    if (BCRYPT_SUCCESS(Status))
        return;
    std::string Code;
    // Goes from the top four bits down, so leading zeros stay and the code has eight digits:
    // 0xC0000008 gives "c0000008".
    for (int Shift = 28; Shift >= 0; Shift -= 4)
        Code += HEX_DIGITS[(static_cast<unsigned long>(Status) >> Shift) & 15];
    throw ECorvelError(std::string(What) + " failed (NTSTATUS 0x" + Code + ")");
}

// bcrypt's functions, from the system folder.
struct TBcrypt {
    decltype(&BCryptOpenAlgorithmProvider) OpenAlgorithmProvider =
        SystemFunction<decltype(&BCryptOpenAlgorithmProvider)>(L"bcrypt.dll", "BCryptOpenAlgorithmProvider");
    decltype(&BCryptCloseAlgorithmProvider) CloseAlgorithmProvider =
        SystemFunction<decltype(&BCryptCloseAlgorithmProvider)>(L"bcrypt.dll", "BCryptCloseAlgorithmProvider");
    decltype(&BCryptCreateHash) CreateHash =
        SystemFunction<decltype(&BCryptCreateHash)>(L"bcrypt.dll", "BCryptCreateHash");
    decltype(&BCryptDestroyHash) DestroyHash =
        SystemFunction<decltype(&BCryptDestroyHash)>(L"bcrypt.dll", "BCryptDestroyHash");
    decltype(&BCryptHashData) HashData = SystemFunction<decltype(&BCryptHashData)>(L"bcrypt.dll", "BCryptHashData");
    decltype(&BCryptFinishHash) FinishHash =
        SystemFunction<decltype(&BCryptFinishHash)>(L"bcrypt.dll", "BCryptFinishHash");
};

const TBcrypt& Bcrypt()
{
    // Filled on the first call. If a function is not found, the exception leaves the table unmade
    // and the next call tries again.
    static const TBcrypt Functions;
    return Functions;
}

} // namespace

TSha256::TSha256()
{
    BCRYPT_ALG_HANDLE A = nullptr;
    Check(Bcrypt().OpenAlgorithmProvider(&A, BCRYPT_SHA256_ALGORITHM, nullptr, 0), "BCryptOpenAlgorithmProvider");
    Algorithm = A;
    BCRYPT_HASH_HANDLE H = nullptr;
    const NTSTATUS Status = Bcrypt().CreateHash(A, &H, nullptr, 0, nullptr, 0, 0);
    // A constructor that throws gets no destructor call, so the provider must be closed here
    // before Check raises.
    if (!BCRYPT_SUCCESS(Status)) {
        Bcrypt().CloseAlgorithmProvider(A, 0);
        Check(Status, "BCryptCreateHash");
    }
    Hash = H;
}

TSha256::~TSha256()
{
    // The hash goes before the provider it was created from.
    if (Hash)
        Bcrypt().DestroyHash(static_cast<BCRYPT_HASH_HANDLE>(Hash));
    if (Algorithm)
        Bcrypt().CloseAlgorithmProvider(static_cast<BCRYPT_ALG_HANDLE>(Algorithm), 0);
}

void TSha256::Update(const void* Data, std::size_t Count)
{
    auto* Bytes = static_cast<PUCHAR>(const_cast<void*>(Data));
    // BCryptHashData takes a 32-bit length.
    while (Count > 0) {
        // Pieces of at most 1 GiB: 2.5 GiB goes in as 1, 1 and 0.5.
        const ULONG Piece = Count > 0x40000000 ? 0x40000000 : static_cast<ULONG>(Count);
        Check(Bcrypt().HashData(static_cast<BCRYPT_HASH_HANDLE>(Hash), Bytes, Piece, 0), "BCryptHashData");
        Bytes += Piece;
        Count -= Piece;
    }
}

std::string TSha256::HexDigest()
{
    UCHAR Digest[32];
    Check(Bcrypt().FinishHash(static_cast<BCRYPT_HASH_HANDLE>(Hash), Digest, sizeof Digest, 0), "BCryptFinishHash");
    std::string Text;
    // High half first: the byte 0xA3 becomes "a3", and 32 bytes make 64 characters.
    for (UCHAR B : Digest) {
        Text += HEX_DIGITS[B >> 4];
        Text += HEX_DIGITS[B & 15];
    }
    return Text;
}

TStreamDigest DigestOf(TStream& Source, std::uint64_t Total, std::size_t Block,
                       const std::function<void(int Percent)>& Progress, const std::function<bool()>& Stop)
{
    TSha256 Sha;
    std::vector<char> Piece(Block);
    TStreamDigest Result;
    int Shown = -1;
    for (std::size_t Got; (Got = Source.Read(Piece.data(), Piece.size())) > 0;) {
        Sha.Update(Piece.data(), Got);
        Result.Read += Got;
        if (const int Percent = Total > 0 ? static_cast<int>(Result.Read * 100 / Total) : 100; Percent != Shown)
            Progress(Shown = Percent);
        if (Stop()) {
            Result.Stopped = true;
            return Result;
        }
    }
    Result.Sha256 = Sha.HexDigest();
    return Result;
}

} // namespace CorvelUtils
