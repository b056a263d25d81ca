// The installer file's layout: where the appliance lies behind the program image, what a
// signature or a download cut short does to it, and the OVAINFO record.
#include "CorvelErrors.h"
#include "InstallerFile.h"
#include "PeImageFixture.h"

#include <gtest/gtest.h>

using namespace CorvelInstaller;

namespace {

// Lower-case hex, 64 digits, which is the form a record must return even when its text holds upper
// case. The refused rows drop the first digit to leave 63, or also add a g so the length is right
// but one character is not hex.
const std::string SHA = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

// Wraps the string's own memory in a stream and finishes reading before it returns, so a temporary
// such as Image + "appliance bytes" may be passed: it lives until the end of the calling
// expression.
TImageRead Layout(const std::string& File)
{
    CorvelUtils::TBytesStream Stream(File.data(), File.size());
    return ReadImageLayout(Stream);
}

// Drops everything above the low byte of each character, so it suits only the plain ASCII problem
// texts shown when a check fails.
std::string Narrow(const std::wstring& Text) { return std::string(Text.begin(), Text.end()); }

} // namespace

TEST(InstallerFile, OvaInfoRecords)
{
    struct TCase {
        std::string OvaInfo;
        bool Usable;
        std::int64_t Size;
        // Size and Sha256 are compared only in usable rows; in the refused ones they are fillers.
        std::string Sha256;
    };
    // Section and key names match in any case, with spaces around the equals sign and CRLF line
    // ends accepted, and the digest comes back in lower case. A missing size line reads as 0,
    // while a missing digest refuses the record even when the size is good. The 6000000000 row
    // needs a 64-bit size.
    const TCase Cases[] = {
        {"[general]\nsize=194048\n", false, 0, ""}, // the build records a SHA-256 for every appliance
        {"[general]\nsize=194048\nsha256=" + SHA + "\n", true, 194048, SHA},
        {"[General]\r\nSIZE = 5000\r\nSHA256=9F86D081884C7D659A2FEAA0C55AD015A3BF4F1B2B0B822CD15D6C15B0F00A08\r\n",
         true, 5000, SHA},
        {"[general]\nsize=0\nsha256=" + SHA + "\n", true, 0, SHA},
        {"[general]\nsha256=" + SHA + "\n", true, 0, SHA},
        {"[general]\n", false, 0, ""},
        {"", false, 0, ""},
        {"[general]\nsize=6000000000\nsha256=" + SHA + "\n", true, 6000000000LL, SHA},
        {"[general]\nsize=-1\n", false, 0, ""},
        {"[general]\nsize=12ab\n", false, 0, ""},
        {"[general]\nsize=\n", false, 0, ""},
        {"[general]\nsize=99999999999999999999999\n", false, 0, ""},
        {"[general]\nsize=10\nsha256=" + SHA.substr(1) + "\n", false, 0, ""},
        {"[general]\nsize=10\nsha256=" + SHA.substr(1) + "g\n", false, 0, ""},
        {"[general]\nsize=10\nsha256=" + SHA + "\nlocation=appended\n", true, 10, SHA},
        {"[general]\nsize=10\nsha256=" + SHA + "\nlocation=companion\n", true, 10, SHA},
        {"[general]\nsize=10\nlocation=companion\n", false, 0, ""},
        {"[general]\nsize=10\nsha256=" + SHA + "\nlocation=elsewhere\n", false, 0, ""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.OvaInfo);
        const auto R = ReadApplianceRecord(C.OvaInfo);
        // An empty Problem is what marks a record as usable, so one comparison covers both the
        // accepted and the refused rows.
        EXPECT_EQ(R.Problem.empty(), C.Usable) << Narrow(R.Problem);
        if (C.Usable) {
            EXPECT_EQ(R.Size, C.Size);
            EXPECT_EQ(R.Sha256, C.Sha256);
        }
    }
    // What the build writes reads back.
    const auto Back = ReadApplianceRecord(OvaInfoText(194048, SHA));
    // OvaInfoText and ReadApplianceRecord must change together: whatever the first writes, the
    // second has to accept. Left out, the third argument gives a record that is not a companion.
    EXPECT_EQ(Back.Size, 194048);
    EXPECT_EQ(Back.Sha256, SHA);
    EXPECT_FALSE(Back.Companion);
    const auto Companion = ReadApplianceRecord(OvaInfoText(5000000000LL, SHA, true));
    EXPECT_TRUE(Companion.Companion);
    EXPECT_EQ(Companion.Size, 5000000000LL);
}

TEST(InstallerFile, TheBuildAppendsUpToTheLimitAndNeverBuildsPastTheWall)
{
    const std::int64_t Limit = 10 * 1024 * 1024; // small, as a build setting for a test
    const std::int64_t Payloads = 3 * 1024 * 1024;
    // The largest appliance that still fits: 10 MiB less 3 MiB of payloads leaves 7 MiB, less the
    // allowance kept for the program itself. Payloads, appliance and allowance together may equal
    // the limit, so Room is appended and Room + 1 becomes a companion.
    const std::int64_t Room = Limit - Payloads - PROGRAM_ALLOWANCE; // what an appliance may take
    struct TCase {
        const char* Name;
        std::int64_t Payloads, Appliance, Limit;
        bool Builds;
        TApplianceLayout Layout;
    };
    // Two different bounds are at work. Passing the limit only moves the appliance out to a
    // companion, even when payloads and allowance alone pass it. Payloads that reach the wall
    // refuse the build, since moving the appliance out does not make them smaller; a limit of 0 or
    // one above the wall is refused as well.
    const TCase Cases[] = {
        {"well below", Payloads, 1000, Limit, true, TApplianceLayout::Appended},
        {"exactly at the limit", Payloads, Room, Limit, true, TApplianceLayout::Appended},
        {"one byte over", Payloads, Room + 1, Limit, true, TApplianceLayout::Companion},
        {"far over", Payloads, 6000000000LL, Limit, true, TApplianceLayout::Companion},
        {"an empty appliance", Payloads, 0, Limit, true, TApplianceLayout::Appended},
        {"payloads alone over the limit", Limit, 10, Limit, true, TApplianceLayout::Companion},
        {"the default limit, a 1.7 GiB appliance", 200000000, 1740LL * 1024 * 1024, DEFAULT_APPEND_LIMIT, true,
         TApplianceLayout::Appended},
        {"the default limit, a 6 GiB appliance", 200000000, 6LL << 30, DEFAULT_APPEND_LIMIT, true,
         TApplianceLayout::Companion},
        {"a limit at the wall", Payloads, INSTALLER_WALL - Payloads - PROGRAM_ALLOWANCE, INSTALLER_WALL, true,
         TApplianceLayout::Appended},
        {"a limit past the wall", Payloads, 10, INSTALLER_WALL + 1, false, TApplianceLayout::Appended},
        {"a limit of nothing", Payloads, 10, 0, false, TApplianceLayout::Appended},
        {"payloads past the wall", INSTALLER_WALL, 10, Limit, false, TApplianceLayout::Appended},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const auto D = DecideApplianceLayout(C.Payloads, C.Appliance, C.Limit);
        EXPECT_EQ(D.Problem.empty(), C.Builds) << D.Problem;
        // Layout means something only when the build goes ahead. For a refusal the text is checked
        // instead, and it has to name the 4 GiB bound.
        if (C.Builds)
            EXPECT_EQ(D.Layout, C.Layout);
        else
            EXPECT_NE(D.Problem.find("4 GiB"), std::string::npos) << "says why";
    }
}

TEST(InstallerFile, TheCompanionIsNamedAfterTheInstaller)
{
    // Only an extension in the last path component is replaced, whatever its case. In
    // D:\corvel.v2\setup the dot belongs to the folder, so .ova is appended to setup instead of
    // cutting the path at corvel.
    const std::pair<std::wstring, std::wstring> Cases[] = {
        {L"C:\\Users\\me\\Downloads\\CorvelInstaller.exe", L"C:\\Users\\me\\Downloads\\CorvelInstaller.ova"},
        {L"D:\\Corvel 2.0\\Setup (1).exe", L"D:\\Corvel 2.0\\Setup (1).ova"},
        {L"D:\\corvel.v2\\setup", L"D:\\corvel.v2\\setup.ova"},
        {L"CorvelInstaller.EXE", L"CorvelInstaller.ova"},
    };
    for (const auto& [Installer, Companion] : Cases)
        EXPECT_EQ(CompanionFileName(Installer), Companion);
    EXPECT_EQ(CompanionNeededText(L"CorvelInstaller.ova"),
              L"Corvel needs the file CorvelInstaller.ova in the same folder as the installer.");
}

TEST(InstallerFile, WithACompanionOnlyTheImageMustBeWhole)
{
    const std::string Image = PeFixture::Image();
    TApplianceRecord Companion{5000000000LL, SHA, true, L""};
    // The record's 5000000000 bytes are far more than this small image holds, yet there is no
    // problem: for a companion the size is not measured against the installer file.
    EXPECT_EQ(InstallerFileProblem(Companion, Layout(Image).Layout), L"");
    EXPECT_EQ(InstallerFileProblem(Companion, Layout(PeFixture::Signed(Image)).Layout), L"");
    const std::string Signed = PeFixture::Signed(Image);
    // One byte short, the certificate table named in the headers runs past the end of the file, so
    // a cut download is noticed even though no appliance is expected inside.
    EXPECT_NE(InstallerFileProblem(Companion, Layout(Signed.substr(0, Signed.size() - 1)).Layout), L"");
    EXPECT_NE(AppliancePosition(Companion, Layout(Image).Layout).Problem, L"") << "nothing to read in the file";
}

TEST(InstallerFile, TheImageEndsWhereTheLinkerStopped)
{
    struct TCase {
        const char* Name;
        PeFixture::TImage Image;
    };
    // A COFF symbol takes 18 bytes and the string table begins with its own 4-byte length. Seven
    // symbols with 0x51 bytes of strings therefore add 126 + 81 = 207 bytes behind the sections,
    // and an empty string table still adds 4.
    const TCase Cases[] = {
        {"sections only", {}},
        {"one section", {{0x1000}, 0, 0}},
        {"with a section of no raw data", {{0x400, 0, 0x200}, 0, 0}},
        {"with symbols and their strings", {{0x400, 0x200}, 7, 0x51}},
        {"with symbols and an empty string table", {{0x400}, 3, 4}},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const std::string Image = PeFixture::Image(C.Image);
        const auto Read = Layout(Image + "appliance bytes");
        ASSERT_EQ(Read.Problem, L"");
        // The 15 bytes added behind the image must not move its end: ImageEnd comes from what the
        // headers describe, not from the file's length.
        EXPECT_EQ(Read.Layout.ImageEnd, static_cast<std::int64_t>(Image.size()));
        EXPECT_EQ(Read.Layout.CertificateOffset, 0);
    }

    // Signed after the appliance was added, as a real installer is: image, appliance, then the
    // certificate table. ImageEnd must still be the end of the bare image, because the appliance
    // starts there.
    const std::string Unsigned = PeFixture::Image() + "appliance";
    const std::string Signed = PeFixture::Signed(Unsigned, 1000);
    const auto Read = Layout(Signed);
    ASSERT_EQ(Read.Problem, L"");
    EXPECT_EQ(Read.Layout.ImageEnd, static_cast<std::int64_t>(PeFixture::Image().size()));
    // Counted back from the end of the file, so the check holds whatever padding lies between the
    // appliance and the table.
    EXPECT_EQ(Read.Layout.CertificateOffset, static_cast<std::int64_t>(Signed.size() - 1000));
    EXPECT_EQ(Read.Layout.CertificateSize, 1000);
}

TEST(InstallerFile, FilesThatAreNoWholeImageAreNamed)
{
    const std::string Image = PeFixture::Image({{0x400, 0x200}, 7, 0x51});
    struct TCase {
        const char* Name;
        std::string File;
    };
    // Each file stops before the end that its own headers promise, or has no headers to read. The
    // last one lacks a single byte of the string table, the smallest cut that can be noticed.
    const TCase Cases[] = {
        {"empty", ""},
        {"not a program", std::string(4096, 'x')},
        {"cut inside the headers", Image.substr(0, 0x100)},
        {"cut inside the sections", Image.substr(0, 0x500)},
        {"cut inside the symbol table", Image.substr(0, 0x600 + 10)},
        {"cut inside the strings", Image.substr(0, Image.size() - 1)},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_NE(Layout(C.File).Problem, L"");
    }
}

// The appliance behind the image, in an unsigned and a signed installer, whole and cut short.
TEST(InstallerFile, TheApplianceFitsOrTheFileIsRefused)
{
    const std::string Image = PeFixture::Image();
    const std::string Appliance(5000, 'a');
    const std::string Unsigned = Image + Appliance;
    const std::string Signed = PeFixture::Signed(Unsigned);
    const TApplianceRecord Record{5000, SHA, false, L""};
    struct TCase {
        const char* Name;
        std::string File;
        bool Whole;
    };
    // Without a signature nothing marks where the file should end, so trailing bytes pass. With
    // one, the certificate table must end exactly at the end of the file, so one byte less or one
    // more is refused. The last row leaves 4990 bytes before the table; up to 7 bytes of padding
    // to an 8-byte boundary would make 4997, still under 5000.
    const TCase Cases[] = {
        {"unsigned", Unsigned, true},
        {"unsigned, with bytes after the appliance", Unsigned + "trailing", true},
        {"unsigned, cut by 1 byte", Unsigned.substr(0, Unsigned.size() - 1), false},
        {"unsigned, cut in the middle of the appliance", Unsigned.substr(0, Image.size() + 2500), false},
        {"signed", Signed, true},
        {"signed, cut by 1 byte", Signed.substr(0, Signed.size() - 1), false},
        {"signed, cut by 1 MiB worth", Signed.substr(0, Image.size() + 100), false},
        {"signed, something appended after the signature", Signed + "x", false},
        {"signed over a shorter appliance", PeFixture::Signed(Image + Appliance.substr(0, 4990)), false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        const auto Read = Layout(C.File);
        // The image is whole in every row, so reading the layout succeeds; the cuts must be found
        // by InstallerFileProblem, which compares that layout with the record.
        ASSERT_EQ(Read.Problem, L"");
        EXPECT_EQ(InstallerFileProblem(Record, Read.Layout).empty(), C.Whole)
            << Narrow(InstallerFileProblem(Record, Read.Layout));
        const auto P = AppliancePosition(Record, Read.Layout);
        if (C.Whole) {
            EXPECT_EQ(P.Offset, static_cast<std::int64_t>(Image.size()));
            EXPECT_EQ(P.Size, 5000);
            EXPECT_EQ(C.File.substr(P.Offset, P.Size), Appliance) << "the signature's padding and table are not in it";
        }
    }
    // A record that cannot be read is the same refusal.
    const auto Read = Layout(Unsigned);
    EXPECT_NE(InstallerFileProblem(ReadApplianceRecord("[general]\nsize=x\n"), Read.Layout), L"");
    // A default record has size 0 and no problem, so it asks for no bytes behind the image.
    EXPECT_EQ(InstallerFileProblem(TApplianceRecord{}, Read.Layout), L"") << "an empty appliance fits";
}

TEST(InstallerFile, AWindowReadsOnlyItsBytesAndShowsEachOnce)
{
    const std::string Bytes = "headerAPPLIANCEtrailer";
    CorvelUtils::TBytesStream Base(Bytes.data(), Bytes.size());
    std::string Seen;
    // The window covers 6 to 15 of the 22 bytes, just past "header" and up to "trailer". The
    // callback collects what passes through, so a byte shown twice or one from outside the window
    // would appear in Seen.
    CorvelUtils::TWindowStream Window(
        Base, 6, 9, [&](const void* Data, std::size_t Count) { Seen.append(static_cast<const char*>(Data), Count); });
    std::string Read(32, '\0');
    std::size_t Got = 0;
    // Steps of 4 do not divide 9, so the reads give 4, 4, 1 and then 0. The last full request must
    // be cut at the window's end instead of running on into "trailer".
    while (std::size_t N = Window.Read(Read.data() + Got, 4))
        Got += N;
    EXPECT_EQ(Read.substr(0, Got), "APPLIANCE");
    EXPECT_EQ(Seen, "APPLIANCE");
    EXPECT_EQ(Window.Size(), 9);
    // 6 + 17 is 23, one more than the base holds. A window that does not fit is refused when it is
    // made, not at the first read.
    EXPECT_THROW(CorvelUtils::TWindowStream(Base, 6, 17), CorvelUtils::EStreamError);
    EXPECT_THROW(CorvelUtils::TWindowStream(Base, -1, 2), CorvelUtils::EStreamError);
    EXPECT_THROW(Window.Seek(10), CorvelUtils::EStreamError);
}
