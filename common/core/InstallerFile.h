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

// OVAINFO: the appliance's exact size, from newer builds its SHA-256 (lower-case hex), and where
// it is: appended to the installer, or a companion file beside it.
struct TApplianceRecord {
    std::int64_t Size = 0;
    std::string Sha256 = {}; // empty when the build recorded none
    bool Companion = false;
    std::wstring Problem = {};
    // What the machines ask of the PC; 0 where the build recorded nothing.
    std::uint64_t MachinesMemoryBytes = 0;
    unsigned MachinesProcessors = 0;
    // The carried VirtualBox's version and the least the machines need ("7.1.4", "7.1"); empty
    // where the build recorded none.
    std::wstring VirtualBoxVersion = {}, VirtualBoxLeast = {};
};
TApplianceRecord ReadApplianceRecord(const std::string& OvaInfo);
// The OVAINFO text the build writes.
std::string OvaInfoText(std::int64_t ApplianceSize, const std::string& Sha256 = "", bool Companion = false,
                        std::uint64_t MachinesMemoryBytes = 0, unsigned MachinesProcessors = 0);

// The OVAINFO lines for the carried VirtualBox, which the build adds to the appliance's record.
std::string VirtualBoxRecordText(const std::string& Version, const std::string& Least);

// The companion file of an installer: its file name with ".ova" for the program's extension, so
// that a renamed pair still belongs together ("CorvelInstaller.exe" -> "CorvelInstaller.ova").
std::wstring CompanionFileName(const std::wstring& InstallerFileName);

// Whether the build appends the appliance or writes it beside the installer: appended while the
// installer with it stays at or below Limit. PayloadBytes are the resources the image carries;
// the program itself is allowed for with PROGRAM_ALLOWANCE.
enum class TApplianceLayout { Appended, Companion };
struct TLayoutDecision {
    TApplianceLayout Layout = TApplianceLayout::Appended;
    std::string Problem; // why no installer can be built; empty otherwise
};
// Windows does not start a program file larger than 4 GiB, and a signature's place in the file
// is a 32-bit offset: the wall, less room for the signature.
constexpr std::int64_t INSTALLER_WALL = 4LL * 1024 * 1024 * 1024 - 1024 * 1024;
constexpr std::int64_t PROGRAM_ALLOWANCE = 2 * 1024 * 1024;
constexpr std::int64_t DEFAULT_APPEND_LIMIT = 2LL * 1024 * 1024 * 1024;
TLayoutDecision DecideApplianceLayout(std::int64_t PayloadBytes, std::int64_t ApplianceBytes, std::int64_t Limit);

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
// The box for a companion file that is missing, of the wrong size or damaged.
std::wstring CompanionNeededText(const std::wstring& CompanionFileName);

} // namespace CorvelInstaller
