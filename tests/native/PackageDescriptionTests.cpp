// The package's description: the manifest the build writes passes winget's rules in both layouts
// and reads back as written; each rule refuses what winget's validator refuses; every exit code
// of the program reaches winget and Intune with its reading; the bill is CycloneDX 1.5 and the
// same facts give the same bytes.
#include "CommandLineOptions.h"
#include "PackageDescription.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <string>

using namespace CorvelRelease;

namespace {

// Lower-case on purpose: the winget manifest is expected to show this digest in capitals, while
// the bill must carry it unchanged. The second digest differs, so a component given the wrong
// file's digest fails the bill's test.
const std::string SHA_A = "b349602e71c725f548cbfd270cd506f6b46fa2911bb06f4942a9352cef3a5184";
const std::string SHA_B = "6ac56deb9838ffe6f0fcf5f3cab7ecea512d69370282dff9690b6bc9e76ca745";

// Builds the facts of one made-up release in either layout. Companion changes only the shipped
// file, a zip instead of the exe, and with it the address. InstallerFile stays the exe in both,
// since it is the file run out of the zip.
TPackageFacts Facts(bool Companion)
{
    TPackageFacts F;
    F.Identifier = "Corvel.Corvel";
    // Left unquoted in YAML, 2.0 would be a number to many readers; the manifest has to quote it
    // for the text to come back whole.
    F.Version = "2.0";
    F.Name = "Corvel";
    F.Publisher = "Corvel";
    F.PublisherUrl = "https://corvel.example.com/";
    F.SupportUrl = "https://forum.corvel.example.com/";
    F.License = "Proprietary";
    // Chosen to upset a careless YAML writer: a colon with a space would start a mapping, a #
    // after a space would start a comment, and the apostrophe has to be doubled inside single
    // quotes. The round trip below fails if one of them is written raw.
    F.ShortDescription = "Corvel's machines: two of them # not a comment";
    F.ShippedFile = Companion ? "CorvelInstaller.zip" : "CorvelInstaller.exe";
    // Needs ShippedFile, so it has to come after the line that chooses it.
    F.InstallerUrl = "https://downloads.corvel.example.com/2.0/" + F.ShippedFile;
    F.ShippedSha256 = SHA_A;
    F.Companion = Companion;
    F.InstallerFile = "CorvelInstaller.exe";
    F.EntryKey = "Corvel";
    F.EntryDisplayName = "Corvel";
    F.EntryPublisher = "Corvel";
    F.EntryDisplayVersion = "2.0";
    F.EntryQuietUninstall = "\"C:\\Program Files\\Corvel\\CorvelUninstall.exe\" /uninstall /quiet";
    // The second component has no version and has double quotes in its description, so the bill
    // must leave out the version and escape the quotes.
    F.Components = {{"application", "CorvelInstaller.exe", "2.0", SHA_A, "the installer"},
                    {"file", "DisableHyperV.bat", "", SHA_B, "the script that \"switches\" Hyper-V off"}};
    F.Tools = {{"x86_64-w64-mingw32-g++", "12-posix"}};
    // The bill's only source of time. 1798954900 seconds after the epoch is 2027-01-03T05:41:40Z,
    // which the bill's test expects; change both together.
    F.SourceDateEpoch = 1798954900;
    return F;
}

// Looks a key up and gives an empty node when it is missing, so that nested lookups end in a
// failed comparison instead of a null dereference. The result otherwise points into Map, so a
// temporary Map may be used only within the same expression.
const TYaml& At(const TYaml& Map, const std::string& Key)
{
    // Static because a reference to it is returned and must outlive the call.
    static const TYaml None;
    const TYaml* V = Map.Find(Key);
    return V ? *V : None;
}

// Puts each problem on its own line. No problems give an empty string, so comparing with "" both
// checks that there are none and prints the whole list on failure.
std::string Joined(const std::vector<std::string>& Lines)
{
    std::string All;
    for (const auto& L : Lines)
        All += L + "\n";
    return All;
}

} // namespace

TEST(PackageDescription, TheManifestPassesWingetsRulesAndReadsBackAsWritten)
{
    for (const bool Companion : {false, true}) {
        SCOPED_TRACE(Companion ? "companion" : "appended");
        const TPackageFacts F = Facts(Companion);
        const TFiles Files = WingetManifest(F);
        // The version, installer and locale files; winget's multi-file manifest needs at least
        // these.
        ASSERT_EQ(Files.size(), 3u);
        EXPECT_EQ(Joined(WingetManifestProblems(Files)), "");

        // Read back through the YAML reader rather than searched as text, so wrong quoting or
        // indentation shows as a wrong value.
        const TYaml Installer = ReadYaml(Files.at("Corvel.Corvel.installer.yaml"));
        EXPECT_EQ(At(Installer, "PackageVersion").Text, "2.0") << "a version that looks like a number stays text";
        EXPECT_EQ(At(Installer, "Scope").Text, "machine");
        EXPECT_EQ(At(Installer, "ElevationRequirement").Text, "elevatesSelf");
        EXPECT_EQ(At(Installer, "InstallerType").Text, Companion ? "zip" : "exe");
        if (Companion) {
            EXPECT_EQ(At(Installer, "NestedInstallerType").Text, "exe");
            // Has to be an ASSERT: the next check indexes the first item, which must exist.
            ASSERT_EQ(At(Installer, "NestedInstallerFiles").Items.size(), 1u);
            EXPECT_EQ(At(At(Installer, "NestedInstallerFiles").Items[0], "RelativeFilePath").Text,
                      "CorvelInstaller.exe");
        }
        const TYaml& Switches = At(Installer, "InstallerSwitches");
        EXPECT_EQ(At(Switches, "Silent").Text, "/quiet /acceptlicense");
        EXPECT_EQ(At(Switches, "SilentWithProgress").Text, "/passive /acceptlicense");
        // winget replaces <LOGPATH> with the path of its log; the quotes keep a path with spaces
        // in one argument.
        EXPECT_EQ(At(Switches, "Log").Text, "/log \"<LOGPATH>\"");
        // winget matches an installed program against these values, so they are compared with the
        // facts of the uninstall entry.
        const TYaml& Entry = At(Installer, "AppsAndFeaturesEntries").Items.at(0);
        EXPECT_EQ(At(Entry, "DisplayName").Text, F.EntryDisplayName);
        EXPECT_EQ(At(Entry, "Publisher").Text, F.EntryPublisher);
        EXPECT_EQ(At(Entry, "DisplayVersion").Text, F.EntryDisplayVersion);
        const TYaml& One = At(Installer, "Installers").Items.at(0);
        EXPECT_EQ(At(One, "InstallerUrl").Text, F.InstallerUrl);
        // SHA_A in capitals: the manifest's writer changes the case, not the digits.
        EXPECT_EQ(At(One, "InstallerSha256").Text, "B349602E71C725F548CBFD270CD506F6B46FA2911BB06F4942A9352CEF3A5184");

        const TYaml Locale = ReadYaml(Files.at("Corvel.Corvel.locale.en-US.yaml"));
        EXPECT_EQ(At(Locale, "ShortDescription").Text, F.ShortDescription);
        EXPECT_EQ(At(ReadYaml(Files.at("Corvel.Corvel.yaml")), "DefaultLocale").Text, "en-US");
    }
}

// Every code the program can end with reaches winget (but 0, which winget knows) and Intune, each
// once and with the reading deployment tools act on.
TEST(PackageDescription, EveryExitCodeOfTheProgramReachesWingetAndIntune)
{
    const TPackageFacts F = Facts(false);
    const TYaml Installer = ReadYaml(WingetManifest(F).at("Corvel.Corvel.installer.yaml"));
    // Keyed by text because the YAML reader hands the codes over as text.
    std::map<std::string, std::string> Winget;
    for (const TYaml& Code : At(Installer, "ExpectedReturnCodes").Items)
        EXPECT_TRUE(Winget.emplace(At(Code, "InstallerReturnCode").Text, At(Code, "ReturnResponse").Text).second);
    const std::string Sheet = IntuneSheet(F);
    // Goes through the program's own table, so a code added there without a line in the manifest
    // and a row in the sheet fails here.
    for (const auto& [Code, Meaning] : CorvelInstaller::EXIT_CODES) {
        const std::string Digits = std::to_string(Code);
        // 0 must be absent, not merely optional: the checker refuses it as an expected return
        // code.
        EXPECT_EQ(Winget.count(Digits), Code == 0 ? 0u : 1u) << Code;
        // The line break and the bars pin the code to the first cell of a row, so 87 cannot be
        // found inside a longer number. The second cell must hold a reading made of letters and
        // spaces.
        EXPECT_TRUE(std::regex_search(Sheet, std::regex("\\n\\| " + Digits + " \\| [A-Za-z ]+ \\| "))) << Code;
    }
    // Indexing adds an empty entry for a code that is missing, which then fails the comparison.
    // For that reason these lines come after the loop that counts the entries.
    EXPECT_EQ(Winget["1618"], "installInProgress");
    EXPECT_EQ(Winget["3010"], "rebootRequiredToFinish");
    EXPECT_EQ(Winget["1602"], "cancelledByUser");
    EXPECT_EQ(Winget["112"], "diskFull");
    EXPECT_EQ(Winget["87"], "invalidParameter");
    EXPECT_EQ(Winget["1633"], "systemNotSupported");
    EXPECT_NE(Sheet.find("| 1618 | Retry |"), std::string::npos);
    EXPECT_NE(Sheet.find("| 3010 | Soft reboot |"), std::string::npos);
    EXPECT_NE(Sheet.find("| 0 | Success |"), std::string::npos);
    // The closing backtick ends the key, so a longer key that merely begins with Corvel does not
    // pass.
    EXPECT_NE(Sheet.find("Uninstall\\Corvel`"), std::string::npos) << "the detection rule's key";
    EXPECT_NE(
        Sheet.find("| Uninstall command | `\"C:\\Program Files\\Corvel\\CorvelUninstall.exe\" /uninstall /quiet` |"),
        std::string::npos)
        << "the entry's own command, which a 32-bit agent runs as it stands";
    EXPECT_NE(Sheet.find("Equals `2.0`"), std::string::npos) << "the detection rule's version";
}

// Each row breaks one rule of winget's validator in the good manifest; the checker names it.
TEST(PackageDescription, EachOfWingetsRulesRefusesWhatWingetRefuses)
{
    // One edit to the good manifest: in File, the first place that holds From gets To, and the
    // checker's answer must contain Named.
    struct TCase {
        const char* Rule;
        std::string File; // the file the row changes
        std::string From, To;
        const char* Named; // in the problem
    };
    const std::string I = "Corvel.Corvel.installer.yaml", L = "Corvel.Corvel.locale.en-US.yaml",
                      V = "Corvel.Corvel.yaml";
    // Codes 101 to 117, one more than the 16 allowed. They include 112, which is an expected
    // return code too, so this row may also raise the complaint about a code listed twice; the
    // search for Named is not disturbed by it.
    std::string SeventeenCodes = "InstallerSuccessCodes:\n";
    for (int N = 1; N <= 17; ++N)
        SeventeenCodes += "- " + std::to_string(N + 100) + "\n";
    // From has to match the written manifest to the letter, quotes included. Some rows lean on
    // what already stands there: changing 87 to 112 makes a duplicate because 112 is present, and
    // the second installer goes in just before ManifestType, where the Installers list ends. The
    // long switch is a slash and 512 letters, 513 characters in all.
    const TCase Cases[] = {
        {"a required field", L, "ShortDescription:", "Summary:", "ShortDescription is required"},
        {"an unknown field", L, "Moniker: corvel", "Nickname: corvel", "unknown field Nickname"},
        {"an enumeration", I, "InstallerType: exe", "InstallerType: setup", "InstallerType \"setup\""},
        {"an install mode", I, "- silentWithProgress", "- quietly", "InstallModes"},
        {"an address in a switch", I, "Silent: /quiet /acceptlicense",
         "Silent: /quiet /acceptlicense /folder=https://x.example/", "address or a share path"},
        {"a share in a switch", I, "Silent: /quiet /acceptlicense", "Silent: '/quiet /log=\\\\pc\\share\\a.log'",
         "address or a share path"},
        {"a switch too long", I, "Silent: /quiet /acceptlicense", "Silent: /" + std::string(512, 'q'),
         "Silent is 513 characters long"},
        {"a zero return code", I, "InstallerReturnCode: 87", "InstallerReturnCode: 0", "the return code 0"},
        {"a return code twice", I, "InstallerReturnCode: 87", "InstallerReturnCode: 112", "holds 112 twice"},
        {"a success code also expected", I, "UpgradeBehavior: install",
         "InstallerSuccessCodes:\n- 112\nUpgradeBehavior: install", "112 is listed twice"},
        {"seventeen success codes", I, "UpgradeBehavior: install", SeventeenCodes + "UpgradeBehavior: install",
         "more than 16 InstallerSuccessCodes"},
        {"an unknown response", I, "ReturnResponse: diskFull", "ReturnResponse: noRoom", "ReturnResponse \"noRoom\""},
        {"two SHA-256s for one address", I, "ManifestType: installer",
         "- Architecture: x86\n  InstallerUrl: 'https://downloads.corvel.example.com/2.0/CorvelInstaller.exe'\n"
         "  InstallerSha256: " +
             SHA_B + "\nManifestType: installer",
         "has two SHA-256s"},
        {"a SHA-256 that is none", I, "InstallerSha256: B3", "InstallerSha256: Z3", "InstallerSha256"},
        {"an address that is none", L, "PublisherUrl: 'https://", "PublisherUrl: 'ftp://", "PublisherUrl"},
        {"a schema the repository does not take", V, "ManifestVersion: 1.12.0", "ManifestVersion: 1.9.0",
         "ManifestVersion 1.9.0"},
        {"versions that differ", V, "PackageVersion: '2.0'", "PackageVersion: '2.1'", "differ from the other files'"},
        {"an identifier of one part", V, "PackageIdentifier: Corvel.Corvel", "PackageIdentifier: Corvel",
         "PackageIdentifier \"Corvel\""},
        {"a locale without its file", V, "DefaultLocale: en-US", "DefaultLocale: de-DE", "has no defaultLocale file"},
        {"text that is not YAML", I, "Scope: machine", "Scope: [machine", "not YAML"},
    };
    // The appended layout, since the rows look for "InstallerType: exe" and for the exe's address.
    const TFiles Good = WingetManifest(Facts(false));
    for (const TCase& C : Cases) {
        SCOPED_TRACE(C.Rule);
        // A fresh copy for each row, so one row's damage cannot explain the next row's problem.
        TFiles Bad = Good;
        const auto Where = Bad.at(C.File).find(C.From);
        // If the writer's text changes and From is gone, the test stops here rather than go on
        // without the intended damage; the row needs its From brought up to date.
        ASSERT_NE(Where, std::string::npos) << C.From;
        Bad[C.File].replace(Where, C.From.size(), C.To);
        const std::string Problems = Joined(WingetManifestProblems(Bad));
        // Searched for, not compared whole, because one edit may break more than one rule.
        EXPECT_NE(Problems.find(C.Named), std::string::npos) << Problems;
        EXPECT_NE(Problems.find(C.File), std::string::npos) << "the problem names its file: " << Problems;
    }
    // A manifest without one of its three files.
    TFiles Two = Good;
    // The installer and locale files stay as they were, so the missing version file is the only
    // damage.
    Two.erase(V);
    EXPECT_NE(Joined(WingetManifestProblems(Two)).find("no version file"), std::string::npos);
}

TEST(PackageDescription, TheBillIsCycloneDxWithEveryComponentsDigest)
{
    const TPackageFacts F = Facts(true);
    const std::string Text = CycloneDxBom(F);
    // The second bill comes from facts built anew. A clock reading or a random serial number in
    // the bill would make the two texts differ.
    EXPECT_EQ(Text, CycloneDxBom(Facts(true))) << "the same facts, the same bytes";
    const TJson Bom = ReadJson(Text);
    ASSERT_EQ(Bom.Kind, TJson::Object);
    EXPECT_EQ(Bom.Find("bomFormat")->Text, "CycloneDX");
    EXPECT_EQ(Bom.Find("specVersion")->Text, "1.5");
    // The form of a UUID: the third group starts with its version, 1 to 5, and the fourth with 8,
    // 9, a or b for the variant. The number has to be derived from the facts, since a random one
    // would break the comparison above.
    EXPECT_TRUE(std::regex_match(
        Bom.Find("serialNumber")->Text,
        std::regex("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-[1-5][0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
    const TJson* Metadata = Bom.Find("metadata");
    ASSERT_NE(Metadata, nullptr);
    // SourceDateEpoch written in UTC, not the time of the build.
    EXPECT_EQ(Metadata->Find("timestamp")->Text, "2027-01-03T05:41:40Z");
    EXPECT_EQ(Metadata->Find("tools")->Find("components")->Items.at(0).Find("version")->Text, "12-posix");
    EXPECT_EQ(Metadata->Find("component")->Find("version")->Text, "2.0");
    const TJson* Components = Bom.Find("components");
    ASSERT_NE(Components, nullptr);
    // Guards the indexing in the loop, which also expects the bill to keep the order of the facts.
    ASSERT_EQ(Components->Items.size(), F.Components.size());
    for (std::size_t N = 0; N < F.Components.size(); ++N) {
        const TJson& C = Components->Items[N];
        EXPECT_EQ(C.Find("name")->Text, F.Components[N].Name);
        EXPECT_EQ(C.Find("description")->Text, F.Components[N].Description);
        // The batch file has no version, so its key must be missing altogether; the installer's
        // must be there.
        EXPECT_EQ(C.Find("version") != nullptr, !F.Components[N].Version.empty()) << "no empty version";
        const TJson& Hash = C.Find("hashes")->Items.at(0);
        EXPECT_EQ(Hash.Find("alg")->Text, "SHA-256");
        // Unlike in the winget manifest, the digest keeps its lower case.
        EXPECT_EQ(Hash.Find("content")->Text, F.Components[N].Sha256);
    }
    // The first dependency entry has to refer to each component, two here.
    EXPECT_EQ(Bom.Find("dependencies")->Items.at(0).Find("dependsOn")->Items.size(), F.Components.size());
}

// The README's table of exit codes, which administrators read, lists the codes the program has.
TEST(PackageDescription, TheReadmeListsEveryExitCodeOfTheProgram)
{
    // CORVEL_SOURCE_DIR has to be a string literal for the two to join. If the README cannot be
    // opened, no line is read and the comparison at the end fails on an empty set.
    std::ifstream In(CORVEL_SOURCE_DIR "/README.md");
    std::string Line;
    std::set<int> Listed;
    bool InTable = false;
    while (std::getline(In, Line)) {
        // The table starts at this exact heading and ends at the first line that starts with
        // neither "|-" nor "| ". Rows are taken only when a digit follows the "| ": "| 1618 | ..."
        // gives 1618, as stoi stops at the space. Rewording the heading leaves Listed empty and
        // fails the test.
        if (Line == "| exit code | meaning |")
            InTable = true;
        else if (InTable && Line.rfind("|-", 0) != 0 && Line.rfind("| ", 0) != 0)
            break;
        else if (InTable && std::isdigit(static_cast<unsigned char>(Line[2])))
            Listed.insert(std::stoi(Line.substr(2)));
    }
    std::set<int> Program;
    for (const auto& [Code, Meaning] : CorvelInstaller::EXIT_CODES)
        Program.insert(Code);
    // Compared as sets, so the order of rows is free, but a code missing from the README and a
    // code the program no longer has both fail.
    EXPECT_EQ(Listed, Program);
}
