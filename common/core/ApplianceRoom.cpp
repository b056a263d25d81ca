/*
 * Reads the OVF descriptor at the front of a tar archive, works out what the machines in it need,
 * and words the messages about too little room or a damaged file. The text OvfDescriptor returns
 * is the input for both DisksNeedBytes and MachinesNeed, which scan it for tags by plain string
 * search instead of building an XML tree. Nothing is kept between calls. Content that cannot be
 * understood gives an empty string or nullopt, so a caller must tell "unknown" from a need of
 * zero. The message functions take sizes and digests already measured and touch no drive
 * themselves.
 */
#include "ApplianceRoom.h"

#include "TextConv.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace CorvelUtils {

namespace {

constexpr std::size_t TAR_BLOCK = 512;
// A descriptor is a few kilobytes; anything this large is not one.
constexpr std::uint64_t MAX_DESCRIPTOR = 16ull << 20;

// Leading spaces are skipped, then at least one octal digit must follow, ended by a NUL, a space
// or the field's end. "00000001750" with a NUL after it gives 1000. Anything else gives nullopt,
// not a partly read number.
std::optional<std::uint64_t> OctalField(const char* Field, std::size_t Width)
{
    std::uint64_t Value = 0;
    std::size_t I = 0;
    while (I < Width && Field[I] == ' ')
        ++I;
    const std::size_t First = I;
    for (; I < Width && Field[I] >= '0' && Field[I] <= '7'; ++I)
        Value = Value * 8 + static_cast<std::uint64_t>(Field[I] - '0');
    if (I == First || (I < Width && Field[I] != '\0' && Field[I] != ' '))
        return std::nullopt;
    return Value;
}

// The value of Name="..." inside one element's text, without the namespace prefix's say.
std::optional<std::string> Attribute(const std::string& Element, const std::string& Name)
{
    // The "=" is part of the search, so "capacity" does not stop at "capacityAllocationUnits=". A
    // rejected match only moves the search on by one character.
    for (std::size_t At = Element.find(Name + "="); At != std::string::npos; At = Element.find(Name + "=", At + 1)) {
        // A whole attribute name: "ovf:capacity" or "capacity", not "xcapacity".
        if (At > 0 && Element[At - 1] != ':' && !std::isspace(static_cast<unsigned char>(Element[At - 1])))
            continue;
        const std::size_t Open = At + Name.size() + 1;
        if (Open >= Element.size() || (Element[Open] != '"' && Element[Open] != '\''))
            continue;
        // The value ends at the same kind of quote that opened it, so the other kind may stand
        // inside it.
        const std::size_t Close = Element.find(Element[Open], Open + 1);
        if (Close == std::string::npos)
            return std::nullopt;
        return Element.substr(Open + 1, Close - Open - 1);
    }
    return std::nullopt;
}

std::optional<std::uint64_t> Decimal(const std::string& Text)
{
    // Nineteen digits always fit in 64 bits, twenty may not; this limit is what lets the loop
    // below multiply without an overflow check.
    if (Text.empty() || Text.size() > 19)
        return std::nullopt;
    std::uint64_t Value = 0;
    for (const char C : Text) {
        if (C < '0' || C > '9')
            return std::nullopt;
        Value = Value * 10 + static_cast<std::uint64_t>(C - '0');
    }
    return Value;
}

// "byte", "byte * 2^30" and the like; nothing for units this reader does not know.
std::optional<std::uint64_t> UnitBytes(std::string Units)
{
    std::string Compact;
    for (const char C : Units)
        if (!std::isspace(static_cast<unsigned char>(C)))
            Compact += static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
    if (Compact.empty() || Compact == "byte")
        return 1;
    const std::string Prefix = "byte*2^";
    if (Compact.rfind(Prefix, 0) != 0)
        return std::nullopt;
    const auto Power = Decimal(Compact.substr(Prefix.size()));
    // The limit keeps the shift below within 64 bits. "byte * 2^30" is compacted to "byte*2^30",
    // leaving a power of 30 and a unit of 1073741824.
    if (!Power || *Power > 50)
        return std::nullopt;
    return 1ull << *Power;
}

} // namespace

// The stream must stand at the start of the archive, because only the first entry is looked at. On
// success it is left just behind the descriptor's text, not at the next tar block.
std::string OvfDescriptor(TStream& Ova)
{
    char Header[TAR_BLOCK];
    try {
        Ova.ReadBuffer(Header, TAR_BLOCK);
    } catch (const std::exception&) {
        return "";
    }
    // A name that fills all 100 bytes of its field has no closing NUL, hence the bounded length.
    const std::string Name(Header, strnlen(Header, 100));
    const auto Size = OctalField(Header + 124, 12);
    // The size is checked before the string is allocated, so a header cannot ask for more than
    // MAX_DESCRIPTOR.
    if (Name.size() < 4 || Name.compare(Name.size() - 4, 4, ".ovf") != 0 || !Size || *Size > MAX_DESCRIPTOR)
        return "";
    std::string Text(static_cast<std::size_t>(*Size), '\0');
    try {
        Ova.ReadBuffer(Text.data(), Text.size());
    } catch (const std::exception&) {
        return "";
    }
    return Text;
}

// One disk whose size cannot be read makes the whole answer nullopt, since a total without it
// would be too low. A capacity of "20" in units of "byte * 2^30" adds 21474836480 bytes.
std::optional<std::uint64_t> DisksNeedBytes(const std::string& Ovf)
{
    std::uint64_t Total = 0;
    int Disks = 0;
    for (std::size_t At = 0; (At = Ovf.find("<", At)) != std::string::npos; ++At) {
        // An element named Disk, with or without a namespace prefix: "<Disk " or "<ovf:Disk ".
        std::size_t NameEnd = At + 1;
        while (NameEnd < Ovf.size() && (std::isalnum(static_cast<unsigned char>(Ovf[NameEnd])) || Ovf[NameEnd] == ':'))
            ++NameEnd;
        std::string Name = Ovf.substr(At + 1, NameEnd - At - 1);
        if (const auto Colon = Name.find(':'); Colon != std::string::npos)
            Name.erase(0, Colon + 1);
        if (Name != "Disk")
            continue;
        const std::size_t End = Ovf.find('>', NameEnd);
        if (End == std::string::npos)
            return std::nullopt;
        const std::string Element = Ovf.substr(NameEnd, End - NameEnd);
        std::optional<std::uint64_t> Bytes;
        // populatedSize is taken as bytes and wins over capacity. If it is present but not a
        // number, capacity is not tried and the result is nullopt.
        if (const auto Populated = Attribute(Element, "populatedSize"))
            Bytes = Decimal(*Populated);
        else if (const auto Capacity = Attribute(Element, "capacity")) {
            const auto Count = Decimal(*Capacity);
            const auto Unit = UnitBytes(Attribute(Element, "capacityAllocationUnits").value_or("byte"));
            // Dividing the maximum by the count shows an overflow before it happens; the test for
            // zero comes first to avoid dividing by it.
            if (Count && Unit && (*Count == 0 || *Unit <= UINT64_MAX / *Count))
                Bytes = *Count * *Unit;
        }
        if (!Bytes || *Bytes > UINT64_MAX - Total)
            return std::nullopt;
        Total += *Bytes;
        ++Disks;
    }
    if (Disks == 0)
        return std::nullopt;
    return Total;
}

namespace {

// The text of each element named Name (any namespace prefix) inside Text, in order.
std::vector<std::string> ElementTexts(const std::string& Text, const std::string& Name)
{
    std::vector<std::string> Found;
    for (std::size_t At = 0; (At = Text.find('<', At)) != std::string::npos; ++At) {
        std::size_t NameEnd = At + 1;
        while (NameEnd < Text.size() && (std::isalnum(static_cast<unsigned char>(Text[NameEnd])) ||
                                         Text[NameEnd] == ':' || Text[NameEnd] == '_'))
            ++NameEnd;
        const std::string Tag = Text.substr(At + 1, NameEnd - At - 1);
        const auto Colon = Tag.find(':');
        // Other tags are stepped over one at a time, not with their content, so a wanted element
        // nested inside them is still found.
        if ((Colon == std::string::npos ? Tag : Tag.substr(Colon + 1)) != Name)
            continue;
        const std::size_t Open = Text.find('>', NameEnd);
        if (Open == std::string::npos || Text[Open - 1] == '/')
            continue;
        // The closing tag is sought with the prefix of the opening one: "<rasd:ResourceType>" ends
        // at "</rasd:ResourceType".
        const std::size_t Close = Text.find("</" + Tag, Open);
        if (Close == std::string::npos)
            break;
        Found.push_back(Text.substr(Open + 1, Close - Open - 1));
        At = Close;
    }
    return Found;
}

std::string Trimmed(const std::string& Text)
{
    const auto First = Text.find_first_not_of(" \t\r\n");
    return First == std::string::npos ? "" : Text.substr(First, Text.find_last_not_of(" \t\r\n") - First + 1);
}

} // namespace

// Memory is added up over the machines, while for processors the largest single machine counts.
// Machines with 2 processors and 4096 MB, and 4 processors and 8192 MB, add 12 GiB and give 4
// processors. Each machine must state both figures, or the result is nullopt.
std::optional<TMachinesNeed> MachinesNeed(const std::string& Ovf)
{
    TMachinesNeed Need;
    const auto Systems = ElementTexts(Ovf, "VirtualSystem");
    if (Systems.empty())
        return std::nullopt;
    for (const auto& System : Systems) {
        std::optional<std::uint64_t> Processors, Memory;
        for (const auto& Item : ElementTexts(System, "Item")) {
            const auto Type = ElementTexts(Item, "ResourceType");
            const auto Quantity = ElementTexts(Item, "VirtualQuantity");
            if (Type.empty() || Quantity.empty())
                continue;
            const auto Count = Decimal(Trimmed(Quantity.front()));
            // Type 3 is the processor count and type 4 the memory. A later item of the same type
            // replaces the earlier one.
            if (Trimmed(Type.front()) == "3") {
                Processors = Count;
            } else if (Trimmed(Type.front()) == "4") {
                const auto Units = ElementTexts(Item, "AllocationUnits");
                const std::string Named = Units.empty() ? "MegaBytes" : Trimmed(Units.front());
                // Megabytes are handled here because UnitBytes knows only the "byte" forms; they
                // are also assumed when the item names no unit.
                const auto Unit =
                    Named == "MegaBytes" || Named == "MB" ? std::optional<std::uint64_t>(1ull << 20) : UnitBytes(Named);
                if (!Count || !Unit || (*Count != 0 && *Unit > UINT64_MAX / *Count))
                    return std::nullopt;
                Memory = *Count * *Unit;
            }
        }
        // The bound of 1024 also makes the narrowing cast below lossless.
        if (!Processors || !Memory || *Processors == 0 || *Processors > 1024 || *Memory > UINT64_MAX - Need.MemoryBytes)
            return std::nullopt;
        Need.MemoryBytes += *Memory;
        Need.LargestProcessors = std::max(Need.LargestProcessors, static_cast<unsigned>(*Processors));
    }
    return Need;
}

// Rounds up to the next tenth of 2^30 bytes, so a single byte shows as "0.1 GB" and exactly one
// and a half GiB as "1.5 GB". Whole units and the rest are multiplied by ten separately, which
// cannot overflow as Bytes * 10 could.
std::wstring SizeText(std::uint64_t Bytes)
{
    const std::uint64_t GiB = 1ull << 30;
    const std::uint64_t Rest = (Bytes % GiB) * 10; // below 2^34
    const std::uint64_t Tenths = Bytes / GiB * 10 + Rest / GiB + (Rest % GiB ? 1 : 0);
    return DecimalText(static_cast<std::int64_t>(Tenths / 10)) + L"." +
           DecimalText(static_cast<std::int64_t>(Tenths % 10)) + L" GB";
}

std::optional<std::wstring> RoomProblem(std::uint64_t Needed, std::optional<std::uint64_t> FreeBytes,
                                        const std::wstring& Folder)
{
    // Unknown free space is not reported as a problem, and exactly enough is enough.
    if (!FreeBytes || *FreeBytes >= Needed)
        return std::nullopt;
    return L"Corvel's virtual machines need " + SizeText(Needed) + L" on the drive of " + Folder + L", which has " +
           SizeText(*FreeBytes) +
           L" free. Free some space on that drive (or choose another default machine folder in VirtualBox), then "
           L"try again.";
}

std::optional<std::wstring> NoRoomToWrite(const std::wstring& FileName, std::uint64_t Needed,
                                          std::optional<std::uint64_t> FreeBytes)
{
    if (!FreeBytes || *FreeBytes >= Needed)
        return std::nullopt;
    // The drive: "Q:\" of a drive letter's path, "\\server\share\" of a share's.
    std::wstring Drive = FileName.substr(0, 3);
    if (FileName.rfind(L"\\\\", 0) == 0) {
        const auto Share = FileName.find(L'\\', 2);
        const auto End = Share == std::wstring::npos ? std::wstring::npos : FileName.find(L'\\', Share + 1);
        // A share path with no backslash after the share's name is shown whole.
        Drive = End == std::wstring::npos ? FileName : FileName.substr(0, End + 1);
    }
    return L"Error: the drive " + Drive + L" is full: " + FileName + L" needs " +
           DecimalText(static_cast<long long>(Needed)) + L" bytes (" + SizeText(Needed) + L"), and the drive has " +
           DecimalText(static_cast<long long>(*FreeBytes)) + L" bytes free.";
}

// An empty result means no damage was found. The size is compared first, so a wrong size is
// reported even when no digest was computed; an empty FoundSha256 skips the digest comparison.
// Digests are compared as text, so both must use the same letter case.
std::wstring ApplianceDamage(const std::wstring& What, const std::wstring& Recorder, std::uint64_t RecordedSize,
                             const std::string& RecordedSha256, std::uint64_t FoundSize, const std::string& FoundSha256)
{
    if (FoundSize != RecordedSize)
        return What + L" is damaged: it has " + DecimalText(static_cast<std::int64_t>(FoundSize)) + L" bytes, " +
               Recorder + L" recorded " + DecimalText(static_cast<std::int64_t>(RecordedSize)) + L".";
    if (!FoundSha256.empty() && FoundSha256 != RecordedSha256)
        return What + L" is damaged: its SHA-256 is " + Utf8ToWide(FoundSha256) + L", " + Recorder + L" recorded " +
               Utf8ToWide(RecordedSha256) + L".";
    return L"";
}

std::wstring StoredApplianceProblem(std::uint64_t RecordedSize, const std::string& RecordedSha256,
                                    std::uint64_t FoundSize, const std::string& FoundSha256)
{
    // An empty recorded digest is a problem in itself, unlike an empty found one, which
    // ApplianceDamage passes over.
    if (RecordedSha256.empty())
        return L"The installer left no record of the stored appliance, so it cannot be checked.";
    return ApplianceDamage(L"The stored appliance", L"the installer", RecordedSize, RecordedSha256, FoundSize,
                           FoundSha256);
}

} // namespace CorvelUtils
