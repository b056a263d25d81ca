#pragma once
// The installer file as the build lays it out: the program's PE image as linked, the appliance
// right behind it, and, once the file is signed, the certificate table that the signature
// appends at the very end. OVAINFO records the appliance's size and SHA-256.
#include "CorvelStream.h"

#include <cstdint>
#include <optional>
#include <string>

namespace CorvelInstaller {

// What the PE headers say about the file.
struct TImageLayout {
    std::int64_t ImageEnd = 0;          // the end of the image as linked: sections, symbols, strings
    std::int64_t CertificateOffset = 0; // the certificate table's file offset; 0 when unsigned
    std::int64_t CertificateSize = 0;
    std::int64_t FileLength = 0;
};

struct TImageRead {
    TImageLayout Layout;
    std::wstring Problem; // empty when Layout is usable
};
// Reads the headers of File (from its start; the position is left anywhere). Never raises.
TImageRead ReadImageLayout(CorvelUtils::TStream& File);

// OVAINFO: the appliance's exact size and, from newer builds, its SHA-256 (lower-case hex).
struct TApplianceRecord {
    std::int64_t Size = 0;
    std::string Sha256; // empty when the build recorded none
    std::wstring Problem;
};
TApplianceRecord ReadApplianceRecord(const std::string& OvaInfo);
// The OVAINFO text the build writes.
std::string OvaInfoText(std::int64_t ApplianceSize, const std::string& Sha256 = "");

// Where the appliance lies: right behind the image, and it must end before the certificate
// table of a signed file, or before the end of an unsigned one. Anything after it is ignored.
struct TAppliancePosition {
    std::int64_t Offset = 0;
    std::int64_t Size = 0;
    std::wstring Problem; // empty when Offset and Size are usable
};
TAppliancePosition AppliancePosition(const TApplianceRecord& Record, const TImageLayout& Layout);

// The cheap check at start-up that the file is whole: the appliance fits where it should and a
// certificate table is exactly where the header says, ending with the file. The problem found,
// or empty.
std::wstring InstallerFileProblem(const TApplianceRecord& Record, const TImageLayout& Layout);

inline const std::wstring DAMAGED_INSTALLER_TEXT =
    L"The installer file is incomplete or damaged. Please download it again.";

} // namespace CorvelInstaller
