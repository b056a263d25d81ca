// The appliance format: what the build packs and what the VBoxManage stand-in accepts.
#include "Ova.h"
#include "Sha1.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// Builds a complete small appliance: descriptor, two disks, and last a manifest with the digest of
// each member before it. The manifest is added after the loop, so it does not list itself.
std::string SampleOva()
{
    const std::string Ovf = "<Envelope><VirtualSystemCollection ovf:id=\"C\">"
                            "<VirtualSystem ovf:id=\"Corvel-Gateway-Xfce\"><EulaSection/></VirtualSystem>"
                            "<VirtualSystem ovf:id=\"Corvel-Workstation-Xfce\"></VirtualSystem>"
                            "</VirtualSystemCollection></Envelope>";
    // The disk sizes exercise the padding to 512 bytes: 1000 bytes take two blocks, and 513 spill
    // a single byte into a second one.
    std::vector<TTarMember> M{{"temp.ovf", Ovf}, {"a.vmdk", std::string(1000, 'a')}, {"b.vmdk", std::string(513, 'b')}};
    std::string Mf;
    for (const auto& X : M)
        Mf += "SHA1(" + X.Name + ")= " + Sha1Hex(X.Data) + "\n";
    M.push_back({"temp.mf", Mf});
    return WriteUstar(M);
}

} // namespace

TEST(Sha1, KnownDigests)
{
    EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    // These 56 bytes leave no room for SHA-1's padding and length in the first 64-byte block, so a
    // second block is needed.
    EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    EXPECT_EQ(Sha1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Ova, WrittenArchiveReadsBackInOrderWithoutEndBlocks)
{
    const std::string Archive = SampleOva();
    EXPECT_EQ(Archive.size() % 512, 0u);
    // Headers and data blocks only: 4 headers, 1 + 2 + 2 + 1 data blocks.
    EXPECT_EQ(Archive.size(), 10u * 512);
    const auto Members = ReadUstar(Archive);
    ASSERT_EQ(Members.size(), 4u);
    EXPECT_EQ(Members[0].Name, "temp.ovf");
    EXPECT_EQ(Members[2].Data, std::string(513, 'b'));
    EXPECT_EQ(Members[3].Name, "temp.mf");
    EXPECT_EQ(VerifyOva(Archive), (std::vector<std::string>{"Corvel-Gateway-Xfce", "Corvel-Workstation-Xfce"}));
    // Two end-of-archive blocks, as tar writes them, change nothing.
    EXPECT_EQ(ReadUstar(Archive + std::string(1024, '\0')).size(), 4u);
}

TEST(Ova, DamageIsFound)
{
    const std::string Good = SampleOva();
    struct TCase {
        const char* Name;
        std::string Archive;
    };
    std::string BadData = Good;
    // Blocks 0 and 1 are the descriptor's header and data, block 2 is a.vmdk's header, so this
    // byte lies in block 3. The headers stay valid, and only the manifest's digest can show the
    // change.
    BadData[512 * 3 + 10] ^= 1; // inside a.vmdk's data
    std::string BadHeader = Good;
    // Byte 20 lies in the zero padding after "temp.ovf", so the name still reads the same up to
    // its first zero and the header checksum has to catch it.
    BadHeader[20] ^= 1; // inside the first member's name
    const TCase Cases[] = {
        {"empty", ""},
        {"truncated in a member", Good.substr(0, Good.size() - 700)},
        {"truncated in a header", Good.substr(0, 300)},
        {"a digest that does not match", BadData},
        {"a header checksum that does not match", BadHeader},
    };
    for (const auto& C : Cases)
        EXPECT_THROW(VerifyOva(C.Archive), std::runtime_error) << C.Name;
}

TEST(Ova, VirtualSystemNamesInDescriptorOrder)
{
    // B before A shows that the names are not sorted. The collection's tag begins with the same
    // letters as VirtualSystem but must not add a name, and a self-closed element counts like an
    // open one.
    EXPECT_EQ(VirtualSystemNames("<VirtualSystemCollection ovf:id=\"x\"><VirtualSystem ovf:id=\"B\"/>"
                                 "<VirtualSystem ovf:id=\"A\"></VirtualSystem>"),
              (std::vector<std::string>{"B", "A"}));
    EXPECT_TRUE(VirtualSystemNames("<Envelope/>").empty());
}
