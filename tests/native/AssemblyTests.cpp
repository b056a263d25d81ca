// Gathering the installer's payloads: stand-ins are named when they stand in, OVAINFO holds
// the appliance's exact size and SHA-256, and a release build refuses any stand-in.
#include "Sha256Hex.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Reads in binary mode because the results are hashed and compared byte for byte. A file that
// cannot be opened gives an empty string, so a missing output shows up as a failed comparison.
std::string ReadAll(const fs::path& P)
{
    std::ifstream In(P, std::ios::binary);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

// Creates the parent folders first, since an output stream makes none, and replaces a file that is
// already there. The temporary stream closes at the end of its statement, so the bytes are written
// out before a later command reads them.
void Write(const fs::path& P, const std::string& Bytes)
{
    fs::create_directories(P.parent_path());
    std::ofstream(P, std::ios::binary) << Bytes;
}

// Status is what pclose returns, a wait status and not the bare exit code, so the tests only
// compare it with 0.
struct TOutcome {
    int Status;
    std::string Output;
};

class Assembly : public ::testing::Test {
protected:
    void SetUp() override
    {
        Root = fs::temp_directory_path() / ("corvel-assembly-" + std::to_string(::getpid()));
        fs::remove_all(Root);
        fs::create_directories(Root / "src/installer/payloads");
        Write(Root / "standin-vcredist.exe", "vcredist stand-in");
        Write(Root / "standin-vbox.exe", "vbox stand-in");
        Write(Root / "starter.msi", "msi");
        Sample = Root / "sample.ova";
        Pack(CORVEL_SAMPLE_OVF, Sample);
    }
    void TearDown() override { fs::remove_all(Root); }

    // Returns void because ASSERT_EQ may only be used in a function that does. The quotes keep a
    // path with spaces in one piece for the shell.
    void Pack(const fs::path& Descriptor, const fs::path& Out)
    {
        ASSERT_EQ(
            std::system(("'" CORVEL_OVA_TOOL "' sample '" + Descriptor.string() + "' '" + Out.string() + "'").c_str()),
            0);
    }

    // Runs the staging script as the build would and collects what it prints, errors included.
    // AppendLimit is left unquoted on purpose: when empty it adds no argument at all, so the
    // script runs without a given limit, where quotes would pass it an empty one.
    TOutcome Stage(bool Release, const std::string& AppendLimit = "")
    {
        const std::string Command = "bash '" CORVEL_STAGE_SCRIPT "' '" + (Root / "stage").string() + "' '" +
                                    (Root / "src").string() + "' '" + (Root / "standin-vcredist.exe").string() + "' '" +
                                    (Root / "standin-vbox.exe").string() + "' '" + (Root / "starter.msi").string() +
                                    "' '" + Sample.string() + "' '" CORVEL_OVA_TOOL "' " + (Release ? "1" : "0") + " " +
                                    AppendLimit + " 2>&1";
        TOutcome O{0, ""};
        FILE* Pipe = popen(Command.c_str(), "r");
        char Buffer[4096];
        // Reads until the pipe is at its end before pclose waits for the script; a script still
        // writing could otherwise block on a full pipe or lose its output.
        while (std::size_t N = fread(Buffer, 1, sizeof Buffer, Pipe))
            O.Output.append(Buffer, N);
        O.Status = pclose(Pipe);
        return O;
    }

    fs::path Root, Sample;
};

} // namespace

TEST_F(Assembly, StandInsAreNamedAndOvaInfoHoldsTheExactSize)
{
    const TOutcome O = Stage(false);
    ASSERT_EQ(O.Status, 0) << O.Output;
    EXPECT_NE(O.Output.find("installer/payloads/vcredist.exe"), std::string::npos);
    EXPECT_NE(O.Output.find("installer/payloads/vbox.exe"), std::string::npos);
    EXPECT_NE(O.Output.find("sample appliance"), std::string::npos);
    EXPECT_NE(O.Output.find("vbox.exe has no version resource: the installer keeps any VirtualBox it finds"),
              std::string::npos)
        << O.Output;
    // In the record checked next, memory is the sum of both machines, (512 + 2048) * 1048576 =
    // 2684354560 bytes, while processors is the larger of 1 and 2, not their sum.
    EXPECT_EQ(ReadAll(Root / "stage/vcredist.exe"), "vcredist stand-in");
    // With what the sample's two machines ask of the PC: 512 and 2048 MiB, 1 and 2 processors.
    EXPECT_EQ(ReadAll(Root / "stage/ovainfo.ini"), "[general]\nsize=" + std::to_string(fs::file_size(Sample)) +
                                                       "\nsha256=" + Sha256Hex(ReadAll(Sample)) +
                                                       "\nmachines_memory=2684354560\nmachines_processors=2\n");
    EXPECT_EQ(ReadAll(Root / "stage/appliance.ova"), ReadAll(Sample));
    EXPECT_EQ(ReadAll(Root / "stage/layout.txt"), "appended\n");
}

// Where the appliance goes, decided from the staged sizes and the limit the build is given.
TEST_F(Assembly, AnApplianceOverTheLimitGoesBesideTheInstallerAndNoneGoesPastTheWall)
{
    const std::string Sha = Sha256Hex(ReadAll(Sample));
    const std::string Size = std::to_string(fs::file_size(Sample));
    const TOutcome Small = Stage(false, "1048576"); // the program's allowance alone is larger
    ASSERT_EQ(Small.Status, 0) << Small.Output;
    EXPECT_EQ(ReadAll(Root / "stage/layout.txt"), "companion\n");
    // Only the companion layout adds a location line; the record of an appended appliance, checked
    // in the test before, has none. Size and hash are recorded either way.
    EXPECT_EQ(ReadAll(Root / "stage/ovainfo.ini"),
              "[general]\nsize=" + Size + "\nsha256=" + Sha +
                  "\nlocation=companion\nmachines_memory=2684354560\nmachines_processors=2\n");
    EXPECT_NE(Small.Output.find("companion file"), std::string::npos) << Small.Output;

    const TOutcome Large = Stage(false, "1073741824");
    ASSERT_EQ(Large.Status, 0) << Large.Output;
    EXPECT_EQ(ReadAll(Root / "stage/layout.txt"), "appended\n");

    // The same sample was appended under the limit of 1073741824, so what is refused here is the
    // limit itself: 5000000000 lies above 4 GiB, which is 4294967296.
    const TOutcome PastTheWall = Stage(false, "5000000000");
    EXPECT_NE(PastTheWall.Status, 0);
    EXPECT_NE(PastTheWall.Output.find("4 GiB"), std::string::npos) << PastTheWall.Output;
}

// The resource script carries every payload under its resource name, each from the file the
// build gathered or the installer's source folder, and every file it names is there.
TEST_F(Assembly, TheResourceScriptCarriesEveryPayloadFromItsFile)
{
    // SetUp does not make these four files, and the script names them in the source folder, so the
    // existence check at the end of this test needs them.
    for (const char* Source : {"DisableHyperV.bat", "UndoDisableHyperV.bat", "BannerLinux.jpg", "Script.txt"})
        Write(Root / "src/installer/payloads" / Source, Source);
    const TOutcome O = Stage(false);
    ASSERT_EQ(O.Status, 0) << O.Output;
    const std::string Script = ReadAll(Root / "stage/Payloads.rc");
    const std::string StageDir = (Root / "stage").string(), Payloads = (Root / "src/installer/payloads").string();
    const std::pair<std::string, std::string> Expected[] = {
        {"VCREDIST", StageDir + "/vcredist.exe"},
        {"VBOX", StageDir + "/vbox.exe"},
        {"STARTER", StageDir + "/CorvelStarter.msi"},
        {"DISABLEHYPERV", Payloads + "/DisableHyperV.bat"},
        {"UNDODISABLEHYPERV", Payloads + "/UndoDisableHyperV.bat"},
        {"OVAINFO", StageDir + "/ovainfo.ini"},
        {"BANNERLINUX", Payloads + "/BannerLinux.jpg"},
        {"SCRIPT", Payloads + "/Script.txt"},
    };
    // Eight payloads and the comment make nine lines. The count catches an extra entry, which the
    // searches below would not notice.
    EXPECT_EQ(static_cast<std::size_t>(std::count(Script.begin(), Script.end(), '\n')), 1 + std::size(Expected))
        << Script; // a comment line, then one line each
    for (const auto& [Resource, File] : Expected) {
        // The search is not tied to the start of a line: "DISABLEHYPERV RCDATA" also occurs inside
        // the UNDODISABLEHYPERV entry. The full path and the closing line break tell the two
        // apart.
        EXPECT_NE(Script.find(Resource + " RCDATA \"" + File + "\"\n"), std::string::npos) << Resource << "\n"
                                                                                           << Script;
        EXPECT_TRUE(fs::exists(File)) << File;
    }
}

TEST_F(Assembly, ReleaseRefusesStandInsAndTakesTheMakersFiles)
{
    const TOutcome Refused = Stage(true);
    EXPECT_NE(Refused.Status, 0);
    EXPECT_NE(Refused.Output.find("release build refused"), std::string::npos) << Refused.Output;

    Write(Root / "src/installer/payloads/vcredist.exe", "real runtime installer");
    // A version resource's fixed part, as VirtualBox's installer carries one: 7.1.4.165100.
    const std::string Versioned = std::string("real VirtualBox installer ") +
                                  std::string("\xBD\x04\xEF\xFE\x00\x00\x01\x00\x01\x00\x07\x00\x6C\x85\x04\x00", 16);
    // The length 16 is given with the bytes above because they contain zeros, and a string built
    // from the bare literal would end at the first one.
    Write(Root / "src/installer/payloads/vbox.exe", Versioned);
    fs::copy_file(Sample, Root / "src/installer/payloads/corvel.ova");
    const TOutcome Accepted = Stage(true);
    ASSERT_EQ(Accepted.Status, 0) << Accepted.Output;
    EXPECT_EQ(Accepted.Output.find("WARNING"), std::string::npos) << Accepted.Output;
    EXPECT_EQ(ReadAll(Root / "stage/vbox.exe"), Versioned);
    // The version it carries goes into the record the installer decides by.
    EXPECT_NE(ReadAll(Root / "stage/ovainfo.ini").find("\nvirtualbox_version=7.1.4\n"), std::string::npos)
        << ReadAll(Root / "stage/ovainfo.ini");
}

// An appliance whose machines have other names than expected passes an ordinary build with a
// message naming what was found, and stops a release build.
TEST_F(Assembly, MachineNamesThatDoNotMatch)
{
    Write(Root / "src/installer/payloads/vcredist.exe", "real");
    Write(Root / "src/installer/payloads/vbox.exe", "real");
    std::string Ovf = ReadAll(CORVEL_SAMPLE_OVF);
    for (const std::string From : {"Corvel-Gateway-Xfce", "Corvel-Workstation-Xfce"}) {
        // Overwrites the last four characters of each name: in "Corvel-Gateway-Xfce", 19 long,
        // those from offset 15. The new ending has the same length, so the rest of the descriptor
        // does not shift, and a replaced name no longer matches, so the search moves on.
        for (auto P = Ovf.find(From); P != std::string::npos; P = Ovf.find(From, P + 1))
            Ovf.replace(P + From.size() - 4, 4, "LXQt");
    }
    Write(Root / "lxqt.ovf", Ovf);
    // Packed into the payloads folder, so that it is taken instead of the sample, whose names
    // match.
    Pack(Root / "lxqt.ovf", Root / "src/installer/payloads/corvel.ova");

    const TOutcome Warned = Stage(false);
    EXPECT_EQ(Warned.Status, 0) << Warned.Output;
    EXPECT_NE(Warned.Output.find("Corvel-Gateway-LXQt"), std::string::npos) << Warned.Output;
    const TOutcome Refused = Stage(true);
    EXPECT_NE(Refused.Status, 0);
    EXPECT_NE(Refused.Output.find("machine names"), std::string::npos) << Refused.Output;
}
