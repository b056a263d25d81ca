// How much room the appliance's machines take, read from the OVA's descriptor, and the decision
// whether a drive has it; the check of the stored appliance against its record.
#include "ApplianceRoom.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace CorvelUtils;

namespace {

// A tar archive whose first member is Name with Body, as an OVA starts.
std::string TarWith(const std::string& Name, const std::string& Body)
{
    std::string Header(512, '\0');
    Header.replace(0, Name.size(), Name);
    char Size[12];
    std::snprintf(Size, sizeof Size, "%011o", static_cast<unsigned>(Body.size()));
    Header.replace(124, 11, Size);
    std::string Padded = Body + std::string((512 - Body.size() % 512) % 512, '\0');
    return Header + Padded + std::string(1024, '\0');
}

std::string ReadDescriptor(const std::string& Archive)
{
    TBytesStream Stream(Archive.data(), Archive.size());
    return OvfDescriptor(Stream);
}

} // namespace

TEST(ApplianceRoom, TheDescriptorIsTheFirstMemberOfTheArchive)
{
    const std::string Ovf = "<Envelope><DiskSection/></Envelope>";
    EXPECT_EQ(ReadDescriptor(TarWith("corvel.ovf", Ovf)), Ovf);
    // Anything else at the start is no OVA this reader knows.
    EXPECT_EQ(ReadDescriptor(TarWith("corvel.mf", Ovf)), "");
    EXPECT_EQ(ReadDescriptor(TarWith("corvel.ovf", Ovf).substr(0, 520)), "") << "cut inside the descriptor";
    EXPECT_EQ(ReadDescriptor("ustar appliance bytes"), "") << "shorter than a header";
    std::string BadSize = TarWith("corvel.ovf", Ovf);
    BadSize[124] = 'x';
    EXPECT_EQ(ReadDescriptor(BadSize), "");
}

TEST(ApplianceRoom, DisksNeedTheirPopulatedOrDeclaredSize)
{
    struct TCase {
        const char* Disks;
        std::optional<std::uint64_t> Bytes;
    };
    const TCase Cases[] = {
        // Capacity in bytes, as VirtualBox exports it.
        {R"(<Disk ovf:capacity="67108864" ovf:diskId="vmdisk1"/><Disk ovf:capacity="1024" ovf:diskId="vmdisk2"/>)",
         67108864 + 1024},
        // With allocation units, and a populated size that counts instead of the capacity.
        {R"(<ovf:Disk ovf:capacity="20" ovf:capacityAllocationUnits="byte * 2^30" ovf:diskId="a"/>)", 20ull << 30},
        {R"(<Disk ovf:capacity="20" ovf:capacityAllocationUnits="byte * 2^30" ovf:populatedSize="5368709120"/>)",
         5368709120ull},
        // The section's own element and other attributes that end in the same words do not count.
        {R"(<DiskSection><Info>x</Info><Disk xcapacity="9" capacity="7"/></DiskSection>)", 7},
        // No disk, or a size this reader cannot take: nothing is claimed.
        {R"(<DiskSection><Info>no disks</Info></DiskSection>)", std::nullopt},
        {R"(<Disk ovf:capacity="lots"/>)", std::nullopt},
        {R"(<Disk ovf:capacity="2" ovf:capacityAllocationUnits="kilobyte"/>)", std::nullopt},
        {R"(<Disk ovf:diskId="a"/>)", std::nullopt},
        {R"(<Disk ovf:capacity="99999999999999999" ovf:capacityAllocationUnits="byte * 2^40"/>)", std::nullopt},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Disks);
        EXPECT_EQ(DisksNeedBytes(std::string("<Envelope>") + C.Disks + "</Envelope>"), C.Bytes);
    }
}

TEST(ApplianceRoom, TheDriveHasRoomOrTheTextSaysHowMuchAndWhere)
{
    const std::wstring Folder = L"C:\\Users\\ann\\VirtualBox VMs";
    const std::uint64_t GiB = 1ull << 30;
    EXPECT_EQ(RoomProblem(10 * GiB, 10 * GiB, Folder), std::nullopt);
    EXPECT_EQ(RoomProblem(10 * GiB, std::nullopt, Folder), std::nullopt) << "unknown: the import tells";
    EXPECT_EQ(RoomProblem(10 * GiB + 1, 10 * GiB, Folder),
              L"Corvel's virtual machines need 10.1 GB on the drive of C:\\Users\\ann\\VirtualBox VMs, which has "
              L"10.0 GB free. Free some space on that drive (or choose another default machine folder in "
              L"VirtualBox), then try again.");
    EXPECT_EQ(SizeText(0), L"0.0 GB");
    EXPECT_EQ(SizeText(GiB / 2), L"0.5 GB");
    EXPECT_EQ(SizeText(25 * GiB + 1), L"25.1 GB");
}

// A write that failed on a drive with less room than the file needs names the drive and the bytes.
TEST(ApplianceRoom, AFullDriveIsNamedWithTheBytesNeeded)
{
    const std::wstring Copy = L"Q:\\CorvelInstaller-0123456789abcdef\\corvel.ova";
    EXPECT_EQ(NoRoomToWrite(Copy, 9216, 4096), L"Error: the drive Q:\\ is full: " + Copy +
                                                   L" needs 9216 bytes (0.1 GB), and the drive has 4096 bytes free.");
    EXPECT_EQ(
        NoRoomToWrite(L"\\\\host\\share\\work\\corvel.ova", 2, 1),
        L"Error: the drive \\\\host\\share\\ is full: \\\\host\\share\\work\\corvel.ova needs 2 bytes (0.1 GB), and "
        L"the drive has 1 bytes free.");
    EXPECT_EQ(NoRoomToWrite(Copy, 9216, 9216), std::nullopt) << "the room was there: another cause";
    EXPECT_EQ(NoRoomToWrite(Copy, 9216, std::nullopt), std::nullopt);
}

TEST(ApplianceRoom, TheStoredApplianceMustBeTheRecordedOne)
{
    const std::string Sha(64, 'a');
    EXPECT_EQ(StoredApplianceProblem(100, Sha, 100, Sha), L"");
    EXPECT_EQ(StoredApplianceProblem(100, Sha, 99, Sha),
              L"The stored appliance is damaged: it has 99 bytes, the installer recorded 100.");
    EXPECT_EQ(StoredApplianceProblem(100, Sha, 100, std::string(64, 'b')),
              L"The stored appliance is damaged: its SHA-256 is " + std::wstring(64, L'b') +
                  L", the installer recorded " + std::wstring(64, L'a') + L".");
    EXPECT_EQ(StoredApplianceProblem(100, "", 100, Sha),
              L"The installer left no record of the stored appliance, so it cannot be checked.");
}
