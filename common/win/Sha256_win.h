#pragma once
// SHA-256 with Windows' own hash functions (CNG), for checking what the build recorded.
#include <cstddef>
#include <string>

namespace CorvelUtils {

class TSha256 {
public:
    // Raises ECorvelError when the system offers no SHA-256.
    TSha256();
    ~TSha256();
    TSha256(const TSha256&) = delete;
    TSha256& operator=(const TSha256&) = delete;

    void Update(const void* Data, std::size_t Count);
    // The digest of everything given to Update, in lower-case hex; the object is spent after.
    std::string HexDigest();

private:
    void* Algorithm = nullptr;
    void* Hash = nullptr;
};

} // namespace CorvelUtils
