#pragma once
// SHA-256 with Windows' own hash functions (CNG), for checking what the build recorded.
#include "CorvelStream.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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

struct TStreamDigest {
    std::string Sha256;     // of what was read, when the reading was not stopped
    std::uint64_t Read = 0; // bytes
    bool Stopped = false;
};

// The one loop that checks an appliance: Source from where it stands to its end through SHA-256,
// Block bytes at a time, telling Progress each new percentage of Total (the bytes expected) and
// ending as soon as Stop says so. Raises what the stream raises.
TStreamDigest DigestOf(TStream& Source, std::uint64_t Total, std::size_t Block,
                       const std::function<void(int Percent)>& Progress, const std::function<bool()>& Stop);

} // namespace CorvelUtils
