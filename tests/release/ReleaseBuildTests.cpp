// Release builds from the outside: two builds of the same tree in two folders are byte-identical
// before signing, and a build signed with a throw-away certificate verifies and still carries its
// appliance where the installer finds it. Builds a second Windows tree next to build/win.
#include "InstallerFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace CorvelInstaller;

namespace {

const fs::path SOURCE = CORVEL_SOURCE_DIR;
const fs::path MAIN_TREE = SOURCE / "build/win";
const fs::path SECOND_TREE = SOURCE / "build/release-check";
const char* const SHIPPED[] = {"CorvelInstaller.exe", "CorvelStarter.exe", "CorvelStarter.msi"};
// The package's description, below each tree's package/.
const char* const DESCRIPTION[] = {"Corvel.cdx.json", "Corvel-Intune.md", "winget/Corvel.Corvel.yaml",
                                   "winget/Corvel.Corvel.installer.yaml", "winget/Corvel.Corvel.locale.en-US.yaml"};

std::string ReadAll(const fs::path& P)
{
    std::ifstream In(P, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

struct TOutcome {
    int Status;
    std::string Output;
};

TOutcome Shell(const std::string& Command)
{
    TOutcome O{-1, ""};
    FILE* Pipe = popen(("(" + Command + ") 2>&1").c_str(), "r");
    if (!Pipe)
        return O;
    char Buffer[4096];
    while (std::size_t N = fread(Buffer, 1, sizeof Buffer, Pipe))
        O.Output.append(Buffer, N);
    O.Status = pclose(Pipe);
    return O;
}

std::string Quoted(const fs::path& P) { return "'" + P.string() + "'"; }

// Configures the second tree like the Makefile configures build/win, with the settings given.
void BuildSecondTree(const std::string& Settings)
{
    const TOutcome Configure = Shell("cmake -G Ninja -S " + Quoted(SOURCE) + " -B " + Quoted(SECOND_TREE) +
                                     " -DCMAKE_TOOLCHAIN_FILE=" + Quoted(SOURCE / "cmake/mingw-w64-x86_64.cmake") +
                                     " -DCMAKE_BUILD_TYPE=Release -DCORVEL_RELEASE=OFF " + Settings);
    ASSERT_EQ(Configure.Status, 0) << Configure.Output;
    const TOutcome Build =
        Shell("cmake --build " + Quoted(SECOND_TREE) + " -j 2 --target CorvelInstaller package_description");
    ASSERT_EQ(Build.Status, 0) << Build.Output;
}

std::size_t FirstDifference(const std::string& A, const std::string& B)
{
    std::size_t I = 0;
    while (I < A.size() && I < B.size() && A[I] == B[I])
        ++I;
    return I;
}

TImageRead LayoutOf(const std::string& File)
{
    CorvelUtils::TBytesStream Stream(File.data(), File.size());
    return ReadImageLayout(Stream);
}

} // namespace

TEST(ReleaseBuild, TwoBuildsInTwoFoldersAreByteIdentical)
{
    ASSERT_EQ(ReadAll(MAIN_TREE / "signing.conf"), "pfx=\npass_file=\ntimestamp_url=\n")
        << "build/win was built with a certificate; build it unsigned (make build) to compare";
    fs::remove_all(SECOND_TREE);
    ASSERT_NO_FATAL_FAILURE(
        BuildSecondTree("-DCORVEL_SIGN_PFX= -DCORVEL_SIGN_PASS_FILE= -DCORVEL_APPEND_LIMIT=2147483648"));
    for (const char* Name : SHIPPED) {
        SCOPED_TRACE(Name);
        const std::string A = ReadAll(MAIN_TREE / "bin" / Name), B = ReadAll(SECOND_TREE / "bin" / Name);
        ASSERT_FALSE(A.empty());
        EXPECT_TRUE(A == B) << "sizes " << A.size() << " and " << B.size() << ", first difference at byte "
                            << FirstDifference(A, B);
    }
    for (const char* Name : DESCRIPTION) {
        SCOPED_TRACE(Name);
        const std::string A = ReadAll(MAIN_TREE / "package" / Name), B = ReadAll(SECOND_TREE / "package" / Name);
        ASSERT_FALSE(A.empty());
        EXPECT_EQ(A, B);
    }
}

// The bill names what the build made, each file with its own SHA-256; the manifest passes
// winget's rules and names the installer's SHA-256.
TEST(ReleaseBuild, ThePackageDescriptionNamesWhatTheBuildShips)
{
    const auto Sha256 = [](const fs::path& File) {
        const TOutcome Sum = Shell("sha256sum " + Quoted(File));
        EXPECT_EQ(Sum.Status, 0) << Sum.Output;
        return Sum.Output.substr(0, 64);
    };
    const std::string Bom = ReadAll(MAIN_TREE / "package/Corvel.cdx.json");
    const std::regex Component("\\{\"type\": \"[a-z]+\", \"bom-ref\": \"file:[^\"]+\", \"name\": \"([^\"]+)\".*"
                               "\"content\": \"([0-9a-f]{64})\"\\}\\]\\}");
    int Named = 0;
    for (auto M = std::sregex_iterator(Bom.begin(), Bom.end(), Component); M != std::sregex_iterator(); ++M, ++Named) {
        const std::string Name = (*M)[1], Digest = (*M)[2];
        SCOPED_TRACE(Name);
        // Where the build left each file; the appliance is staged under a name of its own.
        fs::path File;
        for (const fs::path& Folder : {MAIN_TREE / "bin", MAIN_TREE / "payloads", SOURCE / "installer/payloads"})
            if (File.empty() && fs::exists(Folder / Name))
                File = Folder / Name;
        if (Name == "corvel.ova")
            File = MAIN_TREE / "bin/appended.ova";
        ASSERT_FALSE(File.empty()) << "no such file in the build";
        EXPECT_EQ(Digest, Sha256(File));
    }
    EXPECT_EQ(Named, 12) << "the three programs, the eight carried payloads and the appliance";

    const TOutcome Check = Shell(Quoted(SOURCE / "build/native/tools/package_tool") + " check-winget " +
                                 Quoted(MAIN_TREE / "package/winget"));
    EXPECT_EQ(Check.Status, 0) << Check.Output;
    std::string Upper = Sha256(MAIN_TREE / "bin/CorvelInstaller.exe");
    for (char& C : Upper)
        C = static_cast<char>(std::toupper(static_cast<unsigned char>(C)));
    EXPECT_NE(ReadAll(MAIN_TREE / "package/winget/Corvel.Corvel.installer.yaml").find("InstallerSha256: " + Upper),
              std::string::npos);
}

TEST(ReleaseBuild, ASignedBuildVerifiesAndKeepsItsAppliance)
{
    ASSERT_TRUE(fs::exists(SECOND_TREE / "CMakeCache.txt")) << "the unsigned second build comes first";
    const fs::path Keys = SECOND_TREE / "test-signing";
    fs::remove_all(Keys);
    fs::create_directories(Keys);
    {
        std::ofstream(Keys / "password.txt") << "throw-away " << ::getpid() << "\n";
    }
    const TOutcome Certificate = Shell(
        "cd " + Quoted(Keys) +
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out certificate.pem -days 2"
        " -subj '/CN=Corvel test signing' -addext extendedKeyUsage=codeSigning"
        " && openssl pkcs12 -export -inkey key.pem -in certificate.pem -out signing.pfx -passout file:password.txt");
    ASSERT_EQ(Certificate.Status, 0) << Certificate.Output;
    ASSERT_NO_FATAL_FAILURE(BuildSecondTree("-DCORVEL_SIGN_PFX=" + Quoted(Keys / "signing.pfx") +
                                            " -DCORVEL_SIGN_PASS_FILE=" + Quoted(Keys / "password.txt")));

    for (const char* Name : SHIPPED) {
        SCOPED_TRACE(Name);
        const TOutcome Verify = Shell("osslsigncode verify -CAfile " + Quoted(Keys / "certificate.pem") + " -in " +
                                      Quoted(SECOND_TREE / "bin" / Name));
        EXPECT_EQ(Verify.Status, 0) << Verify.Output;
        EXPECT_NE(Verify.Output.find("Signature verification: ok"), std::string::npos) << Verify.Output;
    }
    // The password never reaches a command line that the build prints or records.
    EXPECT_EQ(ReadAll(SECOND_TREE / "signing.conf").find("throw-away"), std::string::npos);

    // The signature follows the appliance; the installer still finds it whole, and a signed file
    // cut short is refused.
    const std::string Installer = ReadAll(SECOND_TREE / "bin/CorvelInstaller.exe");
    const std::string Appliance = ReadAll(SECOND_TREE / "bin/appended.ova");
    const TApplianceRecord Record = ReadApplianceRecord(ReadAll(SECOND_TREE / "payloads/ovainfo.ini"));
    const TImageRead Read = LayoutOf(Installer);
    ASSERT_EQ(Read.Problem, L"");
    EXPECT_NE(Read.Layout.CertificateOffset, 0);
    EXPECT_EQ(InstallerFileProblem(Record, Read.Layout), L"");
    const TAppliancePosition Position = AppliancePosition(Record, Read.Layout);
    EXPECT_TRUE(Installer.substr(Position.Offset, Position.Size) == Appliance);
    const std::string Cut = Installer.substr(0, Installer.size() - 1);
    EXPECT_NE(InstallerFileProblem(Record, LayoutOf(Cut).Layout), L"");

    // Kept for the Wine layer, which runs this signed installer.
    fs::remove_all(SECOND_TREE / "signed-appended");
    fs::create_directories(SECOND_TREE / "signed-appended");
    for (const char* Name : {"CorvelInstaller.exe", "appended.ova"})
        fs::copy_file(SECOND_TREE / "bin" / Name, SECOND_TREE / "signed-appended" / Name);
}

// The same signed build with a limit below its size: the appliance goes beside the installer,
// whose signature covers the record of the companion's size and SHA-256.
TEST(ReleaseBuild, ABuildOverItsLimitShipsTheApplianceBesideTheInstaller)
{
    const fs::path Keys = SECOND_TREE / "test-signing";
    ASSERT_TRUE(fs::exists(Keys / "signing.pfx")) << "the signed build comes first";
    ASSERT_NO_FATAL_FAILURE(BuildSecondTree("-DCORVEL_APPEND_LIMIT=1048576"));
    const fs::path Bin = SECOND_TREE / "bin";
    ASSERT_TRUE(fs::exists(Bin / "CorvelInstaller.ova"));
    EXPECT_TRUE(ReadAll(Bin / "CorvelInstaller.ova") == ReadAll(Bin / "appended.ova"));
    const TApplianceRecord Record = ReadApplianceRecord(ReadAll(SECOND_TREE / "payloads/ovainfo.ini"));
    EXPECT_TRUE(Record.Companion);
    EXPECT_EQ(Record.Size, static_cast<std::int64_t>(fs::file_size(Bin / "CorvelInstaller.ova")));

    const std::string Installer = ReadAll(Bin / "CorvelInstaller.exe");
    const TImageRead Read = LayoutOf(Installer);
    ASSERT_EQ(Read.Problem, L"");
    EXPECT_LE(Read.Layout.CertificateOffset - Read.Layout.ImageEnd, 7) << "nothing is appended but the signature";
    EXPECT_EQ(InstallerFileProblem(Record, Read.Layout), L"");
    const TOutcome Verify = Shell("osslsigncode verify -CAfile " + Quoted(Keys / "certificate.pem") + " -in " +
                                  Quoted(Bin / "CorvelInstaller.exe"));
    EXPECT_EQ(Verify.Status, 0) << Verify.Output;

    // winget and Intune get the pair as one zip, which the manifest names with the installer in it.
    const fs::path Zip = SECOND_TREE / "package/CorvelInstaller.zip";
    const TOutcome Listing = Shell("unzip -Z1 " + Quoted(Zip));
    EXPECT_EQ(Listing.Output, "CorvelInstaller.exe\nCorvelInstaller.ova\n");
    const TOutcome Same =
        Shell("unzip -p " + Quoted(Zip) + " CorvelInstaller.exe | cmp - " + Quoted(Bin / "CorvelInstaller.exe"));
    EXPECT_EQ(Same.Status, 0) << Same.Output;
    const std::string Manifest = ReadAll(SECOND_TREE / "package/winget/Corvel.Corvel.installer.yaml");
    EXPECT_NE(Manifest.find("InstallerType: zip\nNestedInstallerType: exe\nNestedInstallerFiles:\n"
                            "- RelativeFilePath: CorvelInstaller.exe\n"),
              std::string::npos)
        << Manifest;
    const TOutcome Check = Shell(Quoted(SOURCE / "build/native/tools/package_tool") + " check-winget " +
                                 Quoted(SECOND_TREE / "package/winget"));
    EXPECT_EQ(Check.Status, 0) << Check.Output;

    // Back to the appended layout: the companion of the earlier build does not stay behind.
    ASSERT_NO_FATAL_FAILURE(BuildSecondTree("-DCORVEL_APPEND_LIMIT=2147483648"));
    EXPECT_FALSE(fs::exists(Bin / "CorvelInstaller.ova"));
    ASSERT_NO_FATAL_FAILURE(BuildSecondTree("-DCORVEL_APPEND_LIMIT=1048576"));
}
