#pragma once
// The appliance store: a verified copy of the appliance kept per machine, for users whose
// machines the installer could not import itself. It lives below the Program Files folder, where
// only administrators write and every user reads; its size, SHA-256 and version are recorded in
// the product's HKLM key (64-bit view), which only administrators can change. The starter reads
// both and checks the copy against the record before importing from it.
#include "ProductSettings.h"

#include <cstdint>
#include <string>

namespace CorvelFacts {

inline constexpr wchar_t APPLIANCE_STORE_IN_PROGRAM_FILES[] = L"Corvel\\Appliance\\";
inline constexpr wchar_t CORVEL_REGISTRY_KEY[] = L"SOFTWARE\\Corvel";
inline constexpr wchar_t STORE_SIZE_VALUE[] = L"ApplianceSize";       // REG_QWORD
inline constexpr wchar_t STORE_SHA256_VALUE[] = L"ApplianceSha256";   // REG_SZ, lower-case hex
inline constexpr wchar_t STORE_VERSION_VALUE[] = L"ApplianceVersion"; // REG_SZ
inline constexpr wchar_t PRODUCT_VERSION[] = L"" CORVEL_VERSION_TEXT;

// The store's folder below the Program Files folder, with its delimiter.
inline std::wstring ApplianceStoreFolderIn(const std::wstring& ProgramFiles)
{
    const bool Ends = !ProgramFiles.empty() && ProgramFiles.back() == L'\\';
    return ProgramFiles + (Ends ? L"" : L"\\") + APPLIANCE_STORE_IN_PROGRAM_FILES;
}

struct TStoreRecord {
    std::uint64_t Size = 0;
    std::string Sha256;
    std::wstring Version;
};

} // namespace CorvelFacts
