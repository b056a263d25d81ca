#include "InstallerFile.h"

#include "ExeLookup.h"
#include "IniFile.h"
#include "ProductFacts.h"
#include "TextConv.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <exception>

namespace CorvelInstaller {

using namespace CorvelFacts;

namespace {

constexpr std::int64_t COFF_SYMBOL_SIZE = 18;
constexpr std::int64_t SECTION_HEADER_SIZE = 40;
constexpr std::uint16_t PE32_MAGIC = 0x10b;
constexpr std::uint16_t PE32_PLUS_MAGIC = 0x20b;
constexpr std::uint32_t SECURITY_DIRECTORY = 4;

class THeaderReader {
public:
    explicit THeaderReader(CorvelUtils::TStream& File) : File(File) {}

    // Little-endian fields; false when the file ends before them.
    template <class T>
    bool At(std::int64_t Offset, T& Value)
    {
        if (Offset < 0 || Offset + static_cast<std::int64_t>(sizeof(T)) > File.Size())
            return false;
        std::uint8_t Bytes[sizeof(T)];
        File.Seek(Offset);
        File.ReadBuffer(Bytes, sizeof(T));
        Value = 0;
        for (std::size_t I = sizeof(T); I-- > 0;)
            Value = static_cast<T>((Value << 8) | Bytes[I]);
        return true;
    }

private:
    CorvelUtils::TStream& File;
};

TImageRead Problem(std::wstring Text)
{
    TImageRead R;
    R.Problem = std::move(Text);
    return R;
}

std::wstring Bytes(std::int64_t N) { return CorvelUtils::DecimalText(N) + L" bytes"; }

} // namespace

TImageRead ReadImageLayout(CorvelUtils::TStream& File)
{
    try {
        THeaderReader Read(File);
        const std::int64_t Length = File.Size();
        std::uint16_t Mz = 0;
        std::uint32_t PeOffset = 0, Signature = 0;
        if (!Read.At(0, Mz) || Mz != 0x5A4D || !Read.At(0x3C, PeOffset) || !Read.At(PeOffset, Signature) ||
            Signature != 0x00004550)
            return Problem(L"the file is not a Windows program");

        const std::int64_t Coff = std::int64_t{PeOffset} + 4;
        std::uint16_t Sections = 0, OptionalSize = 0, Magic = 0;
        std::uint32_t SymbolTable = 0, Symbols = 0, HeadersSize = 0;
        const std::int64_t Optional = Coff + 20;
        if (!Read.At(Coff + 2, Sections) || !Read.At(Coff + 8, SymbolTable) || !Read.At(Coff + 12, Symbols) ||
            !Read.At(Coff + 16, OptionalSize) || !Read.At(Optional, Magic) || !Read.At(Optional + 60, HeadersSize))
            return Problem(L"the file ends inside the program's headers");
        if (Magic != PE32_MAGIC && Magic != PE32_PLUS_MAGIC)
            return Problem(L"the program's optional header is of an unknown kind");

        TImageRead R;
        R.Layout.FileLength = Length;
        std::int64_t End = HeadersSize;

        const std::int64_t DirectoryCountAt = Optional + (Magic == PE32_PLUS_MAGIC ? 108 : 92);
        const std::int64_t Directories = DirectoryCountAt + 4;
        std::uint32_t DirectoryCount = 0;
        if (!Read.At(DirectoryCountAt, DirectoryCount))
            return Problem(L"the file ends inside the program's headers");
        if (DirectoryCount > SECURITY_DIRECTORY &&
            Directories + 8 * (SECURITY_DIRECTORY + 1) <= Optional + OptionalSize) {
            std::uint32_t CertOffset = 0, CertSize = 0;
            if (!Read.At(Directories + 8 * SECURITY_DIRECTORY, CertOffset) ||
                !Read.At(Directories + 8 * SECURITY_DIRECTORY + 4, CertSize))
                return Problem(L"the file ends inside the program's headers");
            if (CertOffset != 0 && CertSize != 0) {
                R.Layout.CertificateOffset = CertOffset;
                R.Layout.CertificateSize = CertSize;
            }
        }

        const std::int64_t SectionTable = Optional + OptionalSize;
        for (std::uint16_t I = 0; I < Sections; ++I) {
            std::uint32_t RawSize = 0, RawOffset = 0;
            const std::int64_t Header = SectionTable + I * SECTION_HEADER_SIZE;
            if (!Read.At(Header + 16, RawSize) || !Read.At(Header + 20, RawOffset))
                return Problem(L"the file ends inside the program's headers");
            if (RawSize != 0)
                End = std::max(End, std::int64_t{RawOffset} + RawSize);
        }
        // A program linked with its symbols keeps the COFF symbol table and its strings behind
        // the sections; they are part of the image the build appended to.
        if (SymbolTable != 0) {
            const std::int64_t Strings = std::int64_t{SymbolTable} + COFF_SYMBOL_SIZE * Symbols;
            std::uint32_t StringsSize = 0;
            if (!Read.At(Strings, StringsSize))
                return Problem(L"the file ends inside the program's symbol table");
            End = std::max(End, Strings + std::max<std::uint32_t>(StringsSize, 4));
        }
        if (End > Length)
            return Problem(L"the file (" + Bytes(Length) + L") ends inside the program image (" + Bytes(End) + L")");
        R.Layout.ImageEnd = End;
        return R;
    } catch (const std::exception&) {
        return Problem(L"the installer file could not be read");
    }
}

TApplianceRecord ReadApplianceRecord(const std::string& OvaInfo)
{
    TApplianceRecord R;
    const auto Ini = CorvelUtils::TIniFile::Parse(OvaInfo);
    const std::string Text = Ini.ReadString(OVAINFO_SECTION, OVAINFO_SIZE_KEY, "0");
    errno = 0;
    char* End = nullptr;
    const long long Size = std::strtoll(Text.c_str(), &End, 10);
    if (Text.empty() || *End != '\0' || errno == ERANGE) {
        R.Problem =
            L"the appliance size in OVAINFO is not a number: \"" + std::wstring(Text.begin(), Text.end()) + L"\"";
        return R;
    }
    if (Size < 0) {
        R.Problem = L"the appliance size in OVAINFO is negative: " + CorvelUtils::DecimalText(Size);
        return R;
    }
    R.Size = Size;

    std::string Sha256 = Ini.ReadString(OVAINFO_SECTION, OVAINFO_SHA256_KEY, "");
    std::transform(Sha256.begin(), Sha256.end(), Sha256.begin(),
                   [](unsigned char C) { return static_cast<char>(C >= 'A' && C <= 'F' ? C - 'A' + 'a' : C); });
    const bool Hex = Sha256.size() == 64 && std::all_of(Sha256.begin(), Sha256.end(), [](char C) {
                         return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f');
                     });
    // The build records it for every appliance: without it the appliance cannot be checked.
    if (Sha256.empty()) {
        R.Problem = L"OVAINFO records no SHA-256 for the appliance";
        return R;
    }
    if (!Hex) {
        R.Problem = L"the appliance's SHA-256 in OVAINFO is not 64 hexadecimal digits: \"" +
                    std::wstring(Sha256.begin(), Sha256.end()) + L"\"";
        return R;
    }
    R.Sha256 = Sha256;

    const std::string Location = Ini.ReadString(OVAINFO_SECTION, OVAINFO_LOCATION_KEY, OVAINFO_APPENDED);
    if (Location != OVAINFO_APPENDED && Location != OVAINFO_COMPANION) {
        R.Problem = L"the appliance's location in OVAINFO is unknown: \"" +
                    std::wstring(Location.begin(), Location.end()) + L"\"";
        return R;
    }
    R.Companion = Location == OVAINFO_COMPANION;
    // What the machines need is advice for the readiness check: a figure that cannot be read is
    // taken for none.
    const auto Figure = [&Ini](const char* Key) -> std::uint64_t {
        const std::string Value = Ini.ReadString(OVAINFO_SECTION, Key, "");
        char* FigureEnd = nullptr;
        errno = 0;
        const unsigned long long N = std::strtoull(Value.c_str(), &FigureEnd, 10);
        return Value.empty() || *FigureEnd != '\0' || errno == ERANGE || Value[0] == '-' ? 0 : N;
    };
    R.MachinesMemoryBytes = Figure(OVAINFO_MACHINES_MEMORY_KEY);
    const std::uint64_t Processors = Figure(OVAINFO_MACHINES_PROCESSORS_KEY);
    R.MachinesProcessors = Processors <= 1024 ? static_cast<unsigned>(Processors) : 0;
    for (auto [Key, Value] : {std::pair{OVAINFO_VIRTUALBOX_VERSION_KEY, &R.VirtualBoxVersion},
                              std::pair{OVAINFO_VIRTUALBOX_LEAST_KEY, &R.VirtualBoxLeast}}) {
        const std::string Text = Ini.ReadString(OVAINFO_SECTION, Key, "");
        *Value = std::wstring(Text.begin(), Text.end());
    }
    return R;
}

std::string VirtualBoxRecordText(const std::string& Version, const std::string& Least)
{
    std::string Text;
    if (!Version.empty())
        Text += std::string(OVAINFO_VIRTUALBOX_VERSION_KEY) + "=" + Version + "\n";
    if (!Least.empty())
        Text += std::string(OVAINFO_VIRTUALBOX_LEAST_KEY) + "=" + Least + "\n";
    return Text;
}

std::string OvaInfoText(std::int64_t ApplianceSize, const std::string& Sha256, bool Companion,
                        std::uint64_t MachinesMemoryBytes, unsigned MachinesProcessors)
{
    std::string Text =
        std::string("[") + OVAINFO_SECTION + "]\n" + OVAINFO_SIZE_KEY + "=" + std::to_string(ApplianceSize) + "\n";
    if (!Sha256.empty())
        Text += std::string(OVAINFO_SHA256_KEY) + "=" + Sha256 + "\n";
    if (Companion)
        Text += std::string(OVAINFO_LOCATION_KEY) + "=" + OVAINFO_COMPANION + "\n";
    if (MachinesMemoryBytes && MachinesProcessors)
        Text += std::string(OVAINFO_MACHINES_MEMORY_KEY) + "=" + std::to_string(MachinesMemoryBytes) + "\n" +
                OVAINFO_MACHINES_PROCESSORS_KEY + "=" + std::to_string(MachinesProcessors) + "\n";
    return Text;
}

std::wstring CompanionFileName(const std::wstring& InstallerFileName)
{
    const std::wstring Name = CorvelUtils::ExtractFileName(InstallerFileName);
    const auto Dot = Name.find_last_of(L'.');
    return InstallerFileName.substr(0, InstallerFileName.size() - Name.size()) +
           (Dot == std::wstring::npos ? Name : Name.substr(0, Dot)) + L".ova";
}

std::wstring CompanionNeededText(const std::wstring& CompanionFileName)
{
    return L"Corvel needs the file " + CompanionFileName + L" in the same folder as the installer.";
}

TLayoutDecision DecideApplianceLayout(std::int64_t PayloadBytes, std::int64_t ApplianceBytes, std::int64_t Limit)
{
    TLayoutDecision D;
    const std::int64_t Image = PayloadBytes + PROGRAM_ALLOWANCE;
    if (Limit <= 0 || Limit > INSTALLER_WALL) {
        D.Problem = "the append limit must be between 1 byte and " + std::to_string(INSTALLER_WALL) +
                    " bytes: Windows does not start a program file larger than 4 GiB, and a signature "
                    "cannot be placed beyond 4 GiB";
        return D;
    }
    if (Image > INSTALLER_WALL) {
        D.Problem = "the installer's own payloads (" + std::to_string(PayloadBytes) +
                    " bytes) make a program larger than 4 GiB, which Windows does not start";
        return D;
    }
    D.Layout = ApplianceBytes <= Limit - Image ? TApplianceLayout::Appended : TApplianceLayout::Companion;
    return D;
}

TAppliancePosition AppliancePosition(const TApplianceRecord& Record, const TImageLayout& Layout)
{
    TAppliancePosition P;
    if (!Record.Problem.empty()) {
        P.Problem = Record.Problem;
        return P;
    }
    if (Record.Companion) {
        P.Problem = L"the appliance is not appended to this installer: OVAINFO names a companion file";
        return P;
    }
    const bool Signed = Layout.CertificateOffset != 0;
    const std::int64_t Limit = Signed ? std::min(Layout.CertificateOffset, Layout.FileLength) : Layout.FileLength;
    if (Record.Size > Limit - Layout.ImageEnd) {
        P.Problem = L"the appliance (" + Bytes(Record.Size) + L") does not fit between the end of the program image (" +
                    Bytes(Layout.ImageEnd) + L") and " +
                    (Signed ? L"the certificate table (at " : L"the end of the file (") + Bytes(Limit) + L")";
        return P;
    }
    P.Offset = Layout.ImageEnd;
    P.Size = Record.Size;
    return P;
}

std::wstring InstallerFileProblem(const TApplianceRecord& Record, const TImageLayout& Layout)
{
    if (Record.Companion) {
        // Nothing is appended: the image alone must be whole.
        TApplianceRecord Nothing;
        return InstallerFileProblem(Nothing, Layout);
    }
    if (Layout.CertificateOffset != 0 && (Layout.CertificateOffset < Layout.ImageEnd ||
                                          Layout.CertificateOffset + Layout.CertificateSize != Layout.FileLength))
        return L"the certificate table (" + Bytes(Layout.CertificateSize) + L" at " +
               CorvelUtils::DecimalText(Layout.CertificateOffset) + L") does not end with the file (" +
               Bytes(Layout.FileLength) + L")";
    return AppliancePosition(Record, Layout).Problem;
}

} // namespace CorvelInstaller
