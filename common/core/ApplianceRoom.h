#pragma once
// How much room Corvel's machines take once imported, read from the appliance itself (its OVF
// descriptor, the first member of the OVA's tar archive), and whether a drive has it. Asked
// before an import, so that a full drive is named up front instead of failing inside VBoxManage
// minutes later.
#include "CorvelStream.h"

#include <cstdint>
#include <optional>
#include <string>

namespace CorvelUtils {

// The OVF descriptor of an OVA read from its start: the first tar member, when its name ends in
// ".ovf". Empty when the stream does not start that way. Leaves the position after what it read.
std::string OvfDescriptor(TStream& Ova);

// The bytes the descriptor's disks take in VirtualBox: each disk's populated size where the
// descriptor gives one, its declared capacity (with its allocation units) otherwise. Nothing when
// the descriptor names no disk or a size cannot be read.
std::optional<std::uint64_t> DisksNeedBytes(const std::string& Ovf);

// What the descriptor's virtual systems ask of the PC that runs them: their memory together,
// and the processors of the one that has the most.
struct TMachinesNeed {
    std::uint64_t MemoryBytes = 0;
    unsigned LargestProcessors = 0;
    bool operator==(const TMachinesNeed&) const = default;
};
// Read from each virtual system's hardware items (processors: resource type 3; memory: 4, in its
// allocation units, megabytes when it names none). Nothing when a virtual system lacks either or
// a figure cannot be read.
std::optional<TMachinesNeed> MachinesNeed(const std::string& Ovf);

// "12.5 GB" (1 GB = 2^30 bytes, as Windows counts), one decimal, rounded up.
std::wstring SizeText(std::uint64_t Bytes);

// Room to leave beyond the disks: the machines' settings and logs, and VirtualBox's own margin.
inline constexpr std::uint64_t MACHINE_ROOM_MARGIN = 256ull << 20;

// The text saying that Folder's drive lacks room for Needed bytes (margin included by the
// caller), or nothing when it has them or its free space is unknown (the import then tells).
std::optional<std::wstring> RoomProblem(std::uint64_t Needed, std::optional<std::uint64_t> FreeBytes,
                                        const std::wstring& Folder);

// The log's line when FileName could not be written and its drive has less room than the Needed
// bytes (a drive that filled up), naming the drive and the bytes; nothing when the drive had the
// room (the write failed for another reason) or does not say.
std::optional<std::wstring> NoRoomToWrite(const std::wstring& FileName, std::uint64_t Needed,
                                          std::optional<std::uint64_t> FreeBytes);

// The one check of an appliance against its record, in one wording for every program: empty
// when the size and the SHA-256 found are the recorded ones, otherwise "<What> is damaged: ..."
// naming what differs and what Recorder recorded. An empty FoundSha256 checks the size alone.
std::wstring ApplianceDamage(const std::wstring& What, const std::wstring& Recorder, std::uint64_t RecordedSize,
                             const std::string& RecordedSha256, std::uint64_t FoundSize,
                             const std::string& FoundSha256);

// Whether the stored appliance is the one the installer recorded: empty when it is, otherwise
// what is wrong with it, in a sentence for the user.
std::wstring StoredApplianceProblem(std::uint64_t RecordedSize, const std::string& RecordedSha256,
                                    std::uint64_t FoundSize, const std::string& FoundSha256);

} // namespace CorvelUtils
