/*
 * Turns one set of package facts into the texts that go with a release: winget's three YAML
 * manifests, a Markdown sheet for setting the package up in Intune, and a CycloneDX bill of
 * materials in JSON. The winget and Intune texts share ReturnCodes, which joins the installer's
 * own exit code table with the readings kept here. The second half goes the other way: two small
 * readers turn YAML and JSON text into trees, and WingetManifestProblems runs the YAML one over a
 * set of manifests and checks the trees against winget's rules. The readers throw at the first
 * thing they cannot take, while the checker gathers its findings into a list. The writers do not
 * call the checker, so a caller has to pass their result on to it.
 */
#include "PackageDescription.h"

#include "CommandLineOptions.h"
#include "TextConv.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>

namespace CorvelRelease {

namespace {

// Goes into both the schema comment and the ManifestVersion field. WingetManifestProblems takes a
// fixed pair of versions, so a new value here has to be added there too.
const char* const MANIFEST_VERSION = "1.12.0";
// Used for DefaultLocale, PackageLocale, InstallerLocale and the locale file's name. The checker
// compares the first two and the file name, so they have to come from one constant.
const char* const LOCALE = "en-US";

// How a deployment tool is to read each exit code. A code is never left to its default: winget
// reads every code it is not told of as a plain failure, Intune likewise.
struct TReading {
    // Matched against the codes in CorvelInstaller::EXIT_CODES by ReturnCodes.
    int Code;
    // Must be one of the names in RESPONSES, or empty to keep the code out of the manifest's
    // ExpectedReturnCodes.
    const char* Winget;
    // Printed as it stands in the type column of the Intune sheet.
    const char* Intune;
};
const TReading READINGS[] = {
    {CorvelInstaller::EXIT_SUCCESS_CODE, "", "Success"},
    {CorvelInstaller::EXIT_RESTART_NEEDED, "rebootRequiredToFinish", "Soft reboot"},
    {CorvelInstaller::EXIT_STEP_FAILED, "contactSupport", "Failed"},
    {CorvelInstaller::EXIT_INSTALL_IN_PROGRESS, "installInProgress", "Retry"},
    {CorvelInstaller::EXIT_DAMAGED_INSTALLER, "custom", "Failed"},
    {CorvelInstaller::EXIT_LOG_FAILED, "custom", "Failed"},
    {CorvelInstaller::EXIT_USER_CANCELLED_CODE, "cancelledByUser", "Failed"},
    {CorvelInstaller::EXIT_PLATFORM_UNSUPPORTED, "systemNotSupported", "Failed"},
    {CorvelInstaller::EXIT_BAD_COMMAND_LINE, "invalidParameter", "Failed"},
    {CorvelInstaller::EXIT_NOT_ENOUGH_SPACE, "diskFull", "Failed"},
};

std::string Upper(std::string Text)
{
    // The lambda takes an unsigned char because toupper is undefined for negative values, which a
    // plain char can hold for bytes above 0x7F.
    std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return std::toupper(C); });
    return Text;
}

std::string Lower(std::string Text)
{
    std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return std::tolower(C); });
    return Text;
}

// A YAML scalar: plain where a reader cannot take it for anything but this text, else in single
// quotes (a version such as 2.0 would otherwise be read as a number).
std::string Yaml(const std::string& Text)
{
    // The first character must be a letter or a slash, so 1.4.0 and -x go into quotes. Colon and #
    // are not in the set at all, so a web address is quoted as well.
    static const std::regex Plain("[A-Za-z/][A-Za-z0-9 ._/+(),-]*");
    // Words that YAML readers take for a boolean or null. They are looked up in lower case, so Yes
    // and NULL are quoted too.
    static const std::set<std::string> Words = {"true", "false", "yes", "no", "on", "off", "null", "y", "n"};
    // An empty text fails the first test and comes out as '', because a bare nothing after a key
    // would be read as null. A trailing space is quoted because a reader would drop it from a
    // plain scalar.
    if (!Text.empty() && std::regex_match(Text, Plain) && Text.back() != ' ' && !Words.count(Lower(Text)))
        return Text;
    // Inside single quotes the only escape is a doubled quote: it's becomes 'it''s', which
    // ScalarOf turns back into it's.
    std::string Quoted = "'";
    for (char C : Text)
        Quoted += C == '\'' ? std::string("''") : std::string(1, C);
    return Quoted + "'";
}

// The opening shared by the three manifests. Taking identifier and version from the same facts in
// each file matters, as the checker reports files whose values differ. Schema is the manifest type
// as the schema's name spells it.
std::string Head(const TPackageFacts& Facts, const std::string& Schema)
{
    return "# Made by the build from its own facts (make dist); not edited by hand.\n"
           "# yaml-language-server: $schema=https://aka.ms/winget-manifest." +
           Schema + "." + MANIFEST_VERSION + ".schema.json\n\nPackageIdentifier: " + Yaml(Facts.Identifier) +
           "\nPackageVersion: " + Yaml(Facts.Version) + "\n";
}

// Closes a manifest. The text before it must already end in a newline, or ManifestType would run
// on into the last field's value.
std::string Tail(const char* Type)
{
    return std::string("ManifestType: ") + Type + "\nManifestVersion: " + MANIFEST_VERSION + "\n";
}

// Gives the text as a JSON string with its quotes. Bytes from 0x80 up pass through unchanged, so
// UTF-8 input stays UTF-8.
std::string Json(const std::string& Text)
{
    std::string Out = "\"";
    // With a signed char, UTF-8 bytes would be negative, pass the C < 0x20 test below and index
    // Hex out of range.
    for (unsigned char C : Text) {
        if (C == '"' || C == '\\')
            Out += '\\', Out += static_cast<char>(C);
        else if (C == '\n')
            Out += "\\n";
        else if (C < 0x20) {
            static const char Hex[] = "0123456789abcdef";
            Out += "\\u00";
            Out += Hex[C >> 4];
            Out += Hex[C & 15];
        } else
            Out += static_cast<char>(C);
    }
    return Out + "\"";
}

// Formats seconds since 1970 in UTC, so the build machine's time zone does not show in the result:
// 0 gives 1970-01-01T00:00:00Z.
std::string IsoTime(std::int64_t Epoch)
{
    const std::time_t T = static_cast<std::time_t>(Epoch);
    std::tm Utc{};
    gmtime_r(&T, &Utc);
    // A four-digit year needs 20 characters and the closing zero, well inside the buffer.
    char Text[32];
    std::strftime(Text, sizeof Text, "%Y-%m-%dT%H:%M:%SZ", &Utc);
    return Text;
}

// The bill's serial number: the same package gives the same one, a changed package another
// (its digits are the shipped file's SHA-256, marked as a name-based UUID).
std::string SerialNumber(const std::string& Sha256)
{
    std::string H = Lower(Sha256);
    // Keeps the first 32 of the hash's 64 digits. A shorter text is filled up with zeros, so the
    // fixed positions below exist whatever comes in.
    H.resize(32, '0');
    // Index 12 is the first digit of the third group, where a UUID carries its version; 5 stands
    // for name-based with SHA-1 in the UUID standard.
    H[12] = '5';
    // The first digit of the fourth group must be 8, 9, a or b. The low two bits of the hash's
    // digit choose among them: f is 15, 15 & 3 is 3, which gives b; 4 gives 8. The search knows
    // lower-case digits, which is why the text went through Lower first.
    H[16] = "89ab"[std::string("0123456789abcdef").find(H[16]) & 3];
    return "urn:uuid:" + H.substr(0, 8) + "-" + H.substr(8, 4) + "-" + H.substr(12, 4) + "-" + H.substr(16, 4) + "-" +
           H.substr(20, 12);
}

} // namespace

// Walks the installer's table rather than READINGS, so the order and the set of codes are the
// installer's. An exit code added there without a reading here throws and stops both the manifest
// and the sheet from being made.
std::vector<TReturnCode> ReturnCodes()
{
    std::vector<TReturnCode> Codes;
    for (const auto& [Code, Meaning] : CorvelInstaller::EXIT_CODES) {
        // Code is a structured binding, which C++17 does not let a lambda capture by name alone;
        // the capture Code = Code makes a copy instead.
        const auto Reading = std::find_if(std::begin(READINGS), std::end(READINGS),
                                          [Code = Code](const TReading& R) { return R.Code == Code; });
        if (Reading == std::end(READINGS))
            throw std::runtime_error("exit code " + std::to_string(Code) +
                                     " has no reading for winget and Intune: add it to the package description");
        // The meaning is wide text in the installer's table, while the files written here are
        // UTF-8.
        Codes.push_back({Code, CorvelUtils::WideToUtf8(Meaning), Reading->Winget, Reading->Intune});
    }
    return Codes;
}

// Gives file name and text for the version, installer and default locale manifests. The names are
// part of the result: the checker demands Identifier.yaml, Identifier.installer.yaml and
// Identifier.locale.en-US.yaml. An exit code without a reading makes ReturnCodes throw, and then
// no file is returned.
TFiles WingetManifest(const TPackageFacts& F)
{
    TFiles Files;
    Files[F.Identifier + ".yaml"] = Head(F, "version") + "DefaultLocale: " + LOCALE + "\n" + Tail("version");

    std::ostringstream I;
    // The installer manifest is put together in this stream, with the fields that hold for the
    // whole package at the root. The one entry under Installers adds just architecture, address
    // and hash.
    I << Head(F, "installer") << "InstallerLocale: " << LOCALE << "\nMinimumOSVersion: 10.0.0.0\n";
    // With a companion the download is an archive, so winget must be told which file inside it to
    // run. Without one the download is itself the program, and nested fields would have no
    // meaning.
    if (F.Companion)
        I << "InstallerType: zip\nNestedInstallerType: exe\nNestedInstallerFiles:\n- RelativeFilePath: "
          << Yaml(F.InstallerFile) << "\n";
    else
        I << "InstallerType: exe\n";
    // Both quiet modes pass /acceptlicense, as neither shows a page where the license could be
    // accepted. winget puts its own log path in place of <LOGPATH>; the double quotes around it
    // keep a path with spaces in one argument.
    I << "Scope: machine\nInstallModes:\n- interactive\n- silent\n- silentWithProgress\n"
         "InstallerSwitches:\n  Silent: /quiet /acceptlicense\n  SilentWithProgress: /passive /acceptlicense\n"
         "  Log: "
      << Yaml("/log \"<LOGPATH>\"") << "\n";
    // The installer refuses an Arm PC itself (1633); winget is told so it never offers it there.
    I << "UnsupportedOSArchitectures:\n- arm64\nExpectedReturnCodes:\n";
    // A code with an empty response gets no item, since ReturnResponse is required in each one and
    // the checker would report it.
    for (const auto& Code : ReturnCodes())
        if (!Code.WingetResponse.empty())
            I << "- InstallerReturnCode: " << Code.Code << "\n  ReturnResponse: " << Code.WingetResponse << "\n";
    // A newer installer runs over an older one: the starter's package upgrades itself, the entry
    // is written anew.
    I << "UpgradeBehavior: install\nProductCode: " << Yaml(F.EntryKey) << "\nAppsAndFeaturesEntries:\n"
      << "- DisplayName: " << Yaml(F.EntryDisplayName) << "\n  Publisher: " << Yaml(F.EntryPublisher)
      << "\n  DisplayVersion: " << Yaml(F.EntryDisplayVersion) << "\n  ProductCode: " << Yaml(F.EntryKey)
      << "\nElevationRequirement: elevatesSelf\nInstallers:\n- Architecture: x64\n  InstallerUrl: "
      << Yaml(F.InstallerUrl) << "\n  InstallerSha256: " << Upper(F.ShippedSha256) << "\n"
      << Tail("installer");
    Files[F.Identifier + ".installer.yaml"] = I.str();

    Files[F.Identifier + ".locale." + LOCALE + ".yaml"] =
        Head(F, "defaultLocale") + "PackageLocale: " + LOCALE + "\nPublisher: " + Yaml(F.Publisher) +
        "\nPublisherUrl: " + Yaml(F.PublisherUrl) + "\nPublisherSupportUrl: " + Yaml(F.SupportUrl) +
        "\nPackageName: " + Yaml(F.Name) + "\nLicense: " + Yaml(F.License) +
        "\nShortDescription: " + Yaml(F.ShortDescription) + "\nMoniker: corvel\n" + Tail("defaultLocale");
    return Files;
}

// Writes the sheet an administrator copies from when adding the package to Intune. The registry
// key and the version in the detection rule are the same facts that WingetManifest puts into
// ProductCode and DisplayVersion, so both tools look for the same installed entry.
std::string IntuneSheet(const TPackageFacts& F)
{
    // With a companion the shipped file is an archive, and the setup file is the installer
    // unpacked from it. Otherwise the shipped file is the setup file.
    const std::string Installer = F.Companion ? F.InstallerFile : F.ShippedFile;
    std::ostringstream S;
    S << "# " << F.Name << " " << F.Version << " as an Intune Win32 app\n\n"
      << "Made by the build from its own facts (make dist); not edited by hand.\n\n"
      << "## Package\n\n"
      << "Wrap "
      << (F.Companion ? "`" + F.InstallerFile + "` and the appliance beside it (`" + F.ShippedFile +
                            "` holds the pair; unpack it into one folder)"
                      : "`" + F.ShippedFile + "` (the appliance is inside it)")
      << " with the Microsoft Win32 Content Prep Tool; the setup file is `" << Installer << "`.\n"
      << "Shipped file SHA-256: `" << F.ShippedSha256 << "`\n\n"
      << "## Program\n\n"
      << "| setting | value |\n|---|---|\n"
      << "| Install command | `" << Installer
      << " /quiet /acceptlicense /type=full /log=C:\\Windows\\Logs\\corvel.log` |\n"
      // The entry's own command, with its full path: Intune's agent runs 32-bit, where
      // %ProgramFiles% would name the 32-bit Program Files folder.
      << "| Uninstall command | `" << F.EntryQuietUninstall << "` |\n"
      << "| Installation time required (mins) | 60 (the default) |\n"
      << "| Allow available uninstall | Yes |\n"
      << "| Install behavior | System |\n"
      << "| Device restart behavior | Determine behavior based on return codes |\n\n"
      << "Run as SYSTEM, the installer installs VirtualBox and Corvel Starter and keeps the checked\n"
      << "appliance on the PC; it imports no machines (no one is signed in), so a run stays well within\n"
      << "Intune's default 60 minutes. Each user's machines are set up from Corvel Starter the first time\n"
      << "that user opens it.\n\n"
      << "## Return codes\n\n| code | type | meaning |\n|---|---|---|\n";
    // Unlike the winget manifest, the table leaves no code out, because each reading has an Intune
    // type.
    for (const auto& Code : ReturnCodes())
        S << "| " << Code.Code << " | " << Code.IntuneType << " | " << Code.Meaning << " |\n";
    S << "\nIntune adds 1707 (Success) and 1641 (Hard reboot) of its own; the installer never ends with\n"
         "either. Keep 1618 as Retry: it means another installation (often Windows Update) was running.\n\n"
      << "## Detection rule\n\n| setting | value |\n|---|---|\n"
      << "| Rule type | Registry |\n"
      << "| Key path | `HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" << F.EntryKey
      << "` |\n"
      << "| Value name | `DisplayVersion` |\n"
      << "| Detection method | String comparison: Equals `" << F.EntryDisplayVersion << "` |\n"
      << "| Associated with a 32-bit app on 64-bit clients | No |\n\n"
      << "## Requirements\n\n| setting | value |\n|---|---|\n"
      << "| Operating system architecture | x64 (the installer refuses Arm PCs with 1633) |\n"
      << "| Minimum operating system | Windows 10 |\n";
    return S.str();
}

// Writes the JSON by hand in a fixed order. The serial number comes from the shipped file's hash
// and the time from SourceDateEpoch, with no clock or random number involved, so the same facts
// give the same bytes.
std::string CycloneDxBom(const TPackageFacts& F)
{
    // Writes one member without a comma before or after it, so the place that uses it has to
    // supply the separator.
    const auto Hashes = [](const std::string& Sha256) {
        return "\"hashes\": [{\"alg\": \"SHA-256\", \"content\": " + Json(Lower(Sha256)) + "}]";
    };
    std::ostringstream B;
    B << "{\n  \"bomFormat\": \"CycloneDX\",\n  \"specVersion\": \"1.5\",\n  \"serialNumber\": "
      << Json(SerialNumber(F.ShippedSha256))
      << ",\n  \"version\": 1,\n  \"metadata\": {\n    \"timestamp\": " << Json(IsoTime(F.SourceDateEpoch))
      << ",\n    \"tools\": {\n      \"components\": [";
    // The comma goes before each item but the first. JSON allows none after the last, and an empty
    // list still gives a valid empty array.
    for (std::size_t I = 0; I < F.Tools.size(); ++I)
        B << (I ? "," : "") << "\n        {\"type\": \"application\", \"name\": " << Json(F.Tools[I].Name)
          << ", \"version\": " << Json(F.Tools[I].Version) << "}";
    B << "\n      ]\n    },\n    \"component\": {\"type\": \"application\", \"bom-ref\": \"package\", \"name\": "
      << Json(F.Name) << ", \"version\": " << Json(F.Version) << ", \"supplier\": {\"name\": " << Json(F.Publisher)
      << "}, \"description\": " << Json(F.ShortDescription) << ", \"externalReferences\": [{\"type\": "
      << "\"distribution\", \"url\": " << Json(F.InstallerUrl) << "}], " << Hashes(F.ShippedSha256)
      << "}\n  },\n  \"components\": [";
    for (std::size_t I = 0; I < F.Components.size(); ++I) {
        // The bom-ref built from C.Name is what the dependency list points at, so two components
        // of one name would share a reference that has to be unique within the bill.
        const TComponent& C = F.Components[I];
        B << (I ? "," : "") << "\n    {\"type\": " << Json(C.Kind) << ", \"bom-ref\": " << Json("file:" + C.Name)
          << ", \"name\": " << Json(C.Name);
        // The version is optional in the bill; leaving it out says it is not known, where an empty
        // text would claim a version.
        if (!C.Version.empty())
            B << ", \"version\": " << Json(C.Version);
        B << ", \"description\": " << Json(C.Description) << ", " << Hashes(C.Sha256) << "}";
    }
    B << "\n  ],\n  \"dependencies\": [\n    {\"ref\": \"package\", \"dependsOn\": [";
    // Ties the package to its parts. The references must be spelled just as in the component list
    // above, with the same file: prefix.
    for (std::size_t I = 0; I < F.Components.size(); ++I)
        B << (I ? ", " : "") << Json("file:" + F.Components[I].Name);
    B << "]}\n  ]\n}\n";
    return B.str();
}

// ---- YAML, as manifests are written ----

namespace {

// The value of a mapping's member Key, or nothing.
template <class TValue>
const TValue* MemberOf(const std::vector<std::pair<std::string, TValue>>& Members, const std::string& Key)
{
    // A linear search in the order the members were read. When a name occurs twice the first one
    // wins; the YAML reader refuses duplicates, the JSON reader keeps them.
    for (const auto& [Name, Value] : Members)
        if (Name == Key)
            return &Value;
    // Null means the key is absent. A key that is there without a value gives a pointer to an
    // empty node instead, so callers have to test for both. The pointer is into Members and lasts
    // as long as that vector is left alone.
    return nullptr;
}

} // namespace

const TYaml* TYaml::Find(const std::string& Key) const { return MemberOf(Members, Key); }

namespace {

// One line that carries content. Sequence rewrites Indent and Text in place when an item opens a
// mapping, so they need not match the source, while Number does.
struct TLine {
    // Counted from 1, for messages.
    int Number;
    // Number of spaces before the text.
    std::size_t Indent;
    std::string Text; // without its indent and trailing comment
};

// Cuts at the end only. Dropping the carriage return lets files with Windows line ends be read, as
// getline splits at the newline and leaves it in place.
std::string Trimmed(std::string Text)
{
    while (!Text.empty() && (Text.back() == ' ' || Text.back() == '\r' || Text.back() == '\t'))
        Text.pop_back();
    return Text;
}

// Ends the reading. WingetManifestProblems catches the exception and lists it as a problem of the
// file at hand.
[[noreturn]] void Fail(int Line, const std::string& What)
{
    throw std::runtime_error("line " + std::to_string(Line) + ": " + What);
}

// Text before a comment that is not inside quotes.
std::string WithoutComment(const std::string& Text)
{
    // The quote character that is open at this point, or 0 outside quotes.
    char Quote = 0;
    for (std::size_t I = 0; I < Text.size(); ++I) {
        const char C = Text[I];
        if (Quote) {
            if (C == '\'' && Quote == '\'' && I + 1 < Text.size() && Text[I + 1] == '\'')
                ++I; // '' is a quote inside single quotes
            else if (C == '\\' && Quote == '"')
                ++I;
            else if (C == Quote)
                Quote = 0;
        } else if (C == '\'' || C == '"') {
            // A quote opens only where a value can begin, so an apostrophe within a word does not
            // hide a comment: in Name: it's # note the apostrophe follows a t, the # is still seen
            // and the text ends after it's. A # counts only at the start or after a space, so C#
            // stays whole.
            if (I == 0 || Text[I - 1] == ' ' || Text[I - 1] == ':' || Text[I - 1] == '-')
                Quote = C;
        } else if (C == '#' && (I == 0 || Text[I - 1] == ' '))
            return Trimmed(Text.substr(0, I));
    }
    return Trimmed(Text);
}

// Turns the raw text of a value into a node, undoing the quotes. Kind is not set here, so the node
// keeps TYaml's default.
TYaml ScalarOf(const std::string& Raw, int Line)
{
    TYaml S;
    // The length test matters for a lone quote, which is both first and last character; it falls
    // through to the last branch and is refused there.
    if (Raw.size() >= 2 && Raw.front() == '\'' && Raw.back() == '\'') {
        for (std::size_t I = 1; I + 1 < Raw.size(); ++I) {
            // A quote in the middle must have its partner before the closing quote. In 'it''s' the
            // quote at 3 is followed by one at 4, so one is kept and the other skipped. In 'a''
            // the quote at 2 has just the closing one after it, and that fails.
            if (Raw[I] == '\'' && (I + 2 >= Raw.size() || Raw[I + 1] != '\''))
                Fail(Line, "a single quote inside single quotes");
            S.Text += Raw[I];
            if (Raw[I] == '\'')
                ++I;
        }
    } else if (Raw.size() >= 2 && Raw.front() == '"' && Raw.back() == '"') {
        for (std::size_t I = 1; I + 1 < Raw.size(); ++I) {
            // The backslash is dropped and the character after it is taken as it stands, so \"
            // gives a double quote without ending the text.
            if (Raw[I] == '\\' && I + 2 < Raw.size())
                ++I;
            else if (Raw[I] == '"')
                Fail(Line, "a double quote inside double quotes");
            S.Text += Raw[I];
        }
    } else {
        // Lists, anchors, tags and block texts start with these characters. Refusing them keeps a
        // value such as [a, b] from passing as a plain text that winget would read differently.
        if (!Raw.empty() && std::string("'\"[]{}&*!|>%@`").find(Raw.front()) != std::string::npos)
            Fail(Line, "a flow or quoted value this reader does not take: " + Raw);
        S.Text = Raw;
    }
    return S;
}

// Reads the block style part of YAML that manifests need. The constructor cuts the text into
// content lines; Block, Sequence and Mapping then call each other, sharing the cursor At. Each
// takes the lines that belong to its indent and leaves At on the first line it did not take, which
// is how the caller knows where to go on.
class TYamlReader {
public:
    explicit TYamlReader(const std::string& Text)
    {
        std::istringstream In(Text);
        std::string L;
        // N counts blank and comment lines as well, so that messages name the line an editor
        // shows.
        for (int N = 1; std::getline(In, L); ++N) {
            // YAML forbids tabs in the indent, and counting one as a space would misplace the
            // line. A line of blanks alone passes this test and is dropped below, once trimmed to
            // nothing.
            if (L.find('\t') != std::string::npos && L.find_first_not_of(" \t") != std::string::npos &&
                L.find('\t') < L.find_first_not_of(" \t"))
                Fail(N, "a tab in the indent");
            const std::size_t Indent = L.find_first_not_of(' ');
            if (Indent == std::string::npos)
                continue;
            // Comments are cut after the indent has been measured, so a line holding just a
            // comment becomes empty and cannot disturb the nesting.
            const std::string Content = WithoutComment(L.substr(Indent));
            if (Content.empty() || Content == "---")
                continue;
            Lines.push_back({N, Indent, Content});
        }
    }

    // A text without content lines gives an empty mapping. May be called once per reader, as At is
    // not set back.
    TYaml Document()
    {
        TYaml Root;
        Root.Kind = TYaml::Mapping;
        if (!Lines.empty()) {
            // The first line's indent sets the level of the whole document. If that is 2 and a
            // later line starts at 0, the blocks end there and the line is reported as left over.
            Root = Block(Lines[0].Indent);
            if (At < Lines.size())
                Fail(Lines[At].Number, "text after the document's end");
        }
        return Root;
    }

private:
    // The block whose lines start at Indent.
    TYaml Block(std::size_t Indent)
    {
        // The dash needs a space after it or must stand alone, so a key such as -x is not taken
        // for an item. Callers make sure that At is on a line.
        if (Lines[At].Text.rfind("- ", 0) == 0 || Lines[At].Text == "-")
            return Sequence(Indent);
        return Mapping(Indent);
    }

    TYaml Sequence(std::size_t Indent)
    {
        TYaml S;
        S.Kind = TYaml::Sequence;
        // Ends at a line without a dash even when its indent is the same. That is what lets a
        // sequence stand at its key's own indent and be followed by the next key.
        while (At < Lines.size() && Lines[At].Indent == Indent &&
               (Lines[At].Text.rfind("- ", 0) == 0 || Lines[At].Text == "-")) {
            // A reference, not a copy: the line is changed below and Mapping has to see the
            // change.
            TLine& L = Lines[At];
            const std::string Rest = L.Text.size() > 2 ? L.Text.substr(2) : "";
            if (Rest.empty())
                Fail(L.Number, "an empty sequence item");
            if (KeyOf(Rest)) {
                // "- Key: value": a mapping whose members line up two past the dash.
                L.Indent += 2;
                // With the dash gone, the item's first key looks like any other line to Mapping.
                // From "- Architecture: x64" at indent 0 comes "Architecture: x64" at indent 2,
                // level with an InstallerUrl line indented by two spaces below it.
                L.Text = Rest;
                S.Items.push_back(Mapping(L.Indent));
            } else {
                S.Items.push_back(ScalarOf(Rest, L.Number));
                // A scalar item takes one line. In the other branch Mapping has already moved At
                // past the lines it read.
                ++At;
            }
        }
        return S;
    }

    // Gives the place of the colon that ends a key, or nothing if the text is no key. It decides
    // whether a sequence item is a mapping or a scalar.
    static std::optional<std::size_t> KeyOf(const std::string& Text)
    {
        if (!Text.empty() && (Text[0] == '\'' || Text[0] == '"'))
            return std::nullopt;
        const std::size_t Colon = Text.find(':');
        // A colon counts with a space or the end after it. In a web address the first colon is
        // followed by a slash, so an item holding one is read as a scalar.
        if (Colon == std::string::npos || Colon == 0 || (Colon + 1 < Text.size() && Text[Colon + 1] != ' '))
            return std::nullopt;
        return Colon;
    }

    TYaml Mapping(std::size_t Indent)
    {
        TYaml M;
        M.Kind = TYaml::Mapping;
        while (At < Lines.size() && Lines[At].Indent == Indent) {
            const TLine L = Lines[At];
            if (L.Text.rfind("- ", 0) == 0)
                Fail(L.Number, "a sequence item among a mapping's keys");
            const auto Colon = KeyOf(L.Text);
            if (!Colon)
                Fail(L.Number, "not a key and its value: " + L.Text);
            const std::string Key = L.Text.substr(0, *Colon);
            // Refused because Find would return the first and silently hide the second.
            if (M.Find(Key))
                Fail(L.Number, "the key " + Key + " twice");
            // Trimmed leaves no trailing space, so a value that is not empty has a character for
            // find_first_not_of to find. At moves on before the value is handled, because a nested
            // block starts at the line after the key.
            const std::string Value = Trimmed(L.Text.substr(*Colon + 1));
            ++At;
            if (!Value.empty()) {
                M.Members.push_back({Key, ScalarOf(Value.substr(Value.find_first_not_of(' ')), L.Number)});
                continue;
            }
            // "Key:" then its block: deeper, or a sequence at the key's own indent.
            if (At < Lines.size() &&
                (Lines[At].Indent > Indent || (Lines[At].Indent == Indent && Lines[At].Text.rfind("- ", 0) == 0)))
                M.Members.push_back({Key, Block(Lines[At].Indent)});
            else
                M.Members.push_back({Key, TYaml{}}); // null
        }
        // Reached by a deeper line after a key that already has its value, such as "A: 1" followed
        // by an indented "B: 2".
        if (At < Lines.size() && Lines[At].Indent > Indent)
            Fail(Lines[At].Number, "an indent that belongs to nothing");
        return M;
    }

    std::vector<TLine> Lines;
    // Index of the first line not yet taken; it only moves forward.
    std::size_t At = 0;
};

} // namespace

// Throws std::runtime_error with the line number when the text is outside what the reader takes.
TYaml ReadYaml(const std::string& Text) { return TYamlReader(Text).Document(); }

// ---- winget's rules ----

namespace {

// Collects findings so that one run shows them together. Text fetches a field and reports if it is
// missing or badly shaped; Pattern and OneOf take its result and stay quiet on null, so a missing
// field is not reported a second time.
struct TRules {
    std::vector<std::string> Problems;
    // Put before each message by Add, so it has to be set before checks on another file begin.
    std::string File;
    void Add(const std::string& What) { Problems.push_back(File + ": " + What); }

    const TYaml* Text(const TYaml& Map, const std::string& Key, bool Required, std::size_t Least = 1,
                      std::size_t Most = 256)
    {
        const TYaml* V = Map.Find(Key);
        // A key with no value, or with '' as its value, counts as missing.
        if (!V || (V->Kind == TYaml::Scalar && V->Text.empty())) {
            if (Required)
                Add(Key + " is required");
            return nullptr;
        }
        if (V->Kind != TYaml::Scalar) {
            Add(Key + " is not a text");
            return nullptr;
        }
        // A wrong length is reported but the value is still returned, so that its form is checked
        // as well.
        if (V->Text.size() < Least || V->Text.size() > Most)
            Add(Key + " is " + std::to_string(V->Text.size()) + " characters long, not " + std::to_string(Least) +
                " to " + std::to_string(Most));
        return V;
    }
    void Pattern(const TYaml* V, const std::string& Key, const std::string& Regex)
    {
        // regex_match has to cover the whole text, so a valid part within a longer value is not
        // enough.
        if (V && !std::regex_match(V->Text, std::regex(Regex)))
            Add(Key + " \"" + V->Text + "\" is not of the required form");
    }
    void OneOf(const TYaml* V, const std::string& Key, const std::set<std::string>& Allowed)
    {
        if (V && !Allowed.count(V->Text))
            Add(Key + " \"" + V->Text + "\" is not one of winget's values");
    }
    void OnlyKnown(const TYaml& Map, const std::set<std::string>& Known, const std::string& Where)
    {
        // Catches misspelled field names, which would otherwise count as an optional field left
        // out. Where is added to the message to tell the place.
        for (const auto& [Key, Value] : Map.Members)
            if (!Known.count(Key))
                Add("unknown field " + Key + Where);
    }
};

// Two to eight parts joined by dots, each of 1 to 32 characters without spaces or the characters
// listed: A.B passes, A alone does not.
const std::string IDENTIFIER = R"(^[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}(\.[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}){1,7}$)";
const std::string VERSION = R"(^[^\\/:\*\?"<>\|\x01-\x1f]+$)";
const std::string URL = R"(^[Hh][Tt][Tt][Pp][Ss]?://.+$)";
// A language with any number of further parts: en-US is en followed by -US.
const std::string LOCALE_FORM = R"(^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$)";
const std::string SHA256 = R"(^[A-Fa-f0-9]{64}$)";

const std::set<std::string> INSTALLER_TYPES = {"msix",     "msi", "appx", "exe", "zip",      "inno",
                                               "nullsoft", "wix", "burn", "pwa", "portable", "font"};
// A response name used in READINGS has to be in this set, or the manifest made here fails its own
// check.
const std::set<std::string> RESPONSES = {"packageInUse",
                                         "packageInUseByApplication",
                                         "installInProgress",
                                         "fileInUse",
                                         "missingDependency",
                                         "diskFull",
                                         "insufficientMemory",
                                         "invalidParameter",
                                         "noNetwork",
                                         "contactSupport",
                                         "rebootRequiredToFinish",
                                         "rebootRequiredForInstall",
                                         "rebootInitiated",
                                         "cancelledByUser",
                                         "alreadyInstalled",
                                         "downgrade",
                                         "blockedByPolicy",
                                         "systemNotSupported",
                                         "custom"};
// The installer-level fields of schema 1.12; each may also stand at the root.
const std::set<std::string> INSTALLER_FIELDS = {"InstallerLocale",
                                                "Platform",
                                                "MinimumOSVersion",
                                                "Architecture",
                                                "InstallerType",
                                                "NestedInstallerType",
                                                "NestedInstallerFiles",
                                                "Scope",
                                                "InstallerUrl",
                                                "InstallerSha256",
                                                "SignatureSha256",
                                                "InstallModes",
                                                "InstallerSwitches",
                                                "InstallerSuccessCodes",
                                                "ExpectedReturnCodes",
                                                "UpgradeBehavior",
                                                "Commands",
                                                "Protocols",
                                                "FileExtensions",
                                                "Dependencies",
                                                "PackageFamilyName",
                                                "ProductCode",
                                                "Capabilities",
                                                "RestrictedCapabilities",
                                                "Markets",
                                                "InstallerAbortsTerminal",
                                                "ReleaseDate",
                                                "InstallLocationRequired",
                                                "RequireExplicitUpgrade",
                                                "DisplayInstallWarnings",
                                                "UnsupportedOSArchitectures",
                                                "UnsupportedArguments",
                                                "AppsAndFeaturesEntries",
                                                "ElevationRequirement",
                                                "InstallationMetadata",
                                                "DownloadCommandProhibited",
                                                "RepairBehavior",
                                                "ArchiveBinariesDependOnPath",
                                                "Authentication"};

std::optional<long long> Integer(const TYaml& V)
{
    // Ten digits hold any 32-bit code, 4294967295 included, and are few enough that stoll cannot
    // overflow.
    if (V.Kind != TYaml::Scalar || !std::regex_match(V.Text, std::regex("-?[0-9]{1,10}")))
        return std::nullopt;
    return std::stoll(V.Text);
}

// The fields an installer takes, checked where they stand (the root or one installer).
void CheckInstallerFields(TRules& R, const TYaml& Map, const std::string& Where)
{
    // The pattern for the optional fields below: Text gives null when the field is absent, and the
    // check around it then says nothing.
    R.OneOf(R.Text(Map, "InstallerType", false), "InstallerType" + Where, INSTALLER_TYPES);
    // The same types as at the top level but without zip and pwa.
    R.OneOf(R.Text(Map, "NestedInstallerType", false), "NestedInstallerType" + Where,
            {"msix", "msi", "appx", "exe", "inno", "nullsoft", "wix", "burn", "portable", "font"});
    R.OneOf(R.Text(Map, "Scope", false), "Scope" + Where, {"user", "machine"});
    R.OneOf(R.Text(Map, "UpgradeBehavior", false), "UpgradeBehavior" + Where, {"install", "uninstallPrevious", "deny"});
    R.OneOf(R.Text(Map, "ElevationRequirement", false), "ElevationRequirement" + Where,
            {"elevationRequired", "elevationProhibited", "elevatesSelf"});
    R.Pattern(R.Text(Map, "InstallerLocale", false, 1, 20), "InstallerLocale" + Where, LOCALE_FORM);
    R.Pattern(R.Text(Map, "MinimumOSVersion", false), "MinimumOSVersion" + Where, R"(^[0-9]{1,5}(\.[0-9]{1,5}){0,3}$)");
    if (const TYaml* Modes = Map.Find("InstallModes")) {
        std::set<std::string> Seen;
        for (const TYaml& M : Modes->Items) {
            // Items of a list have no key of their own, so they go to OneOf directly instead of
            // through Text.
            R.OneOf(&M, "InstallModes" + Where, {"interactive", "silent", "silentWithProgress"});
            if (!Seen.insert(M.Text).second)
                R.Add("InstallModes" + Where + " lists " + M.Text + " twice");
        }
    }
    if (const TYaml* Archs = Map.Find("UnsupportedOSArchitectures"))
        for (const TYaml& A : Archs->Items)
            R.OneOf(&A, "UnsupportedOSArchitectures" + Where, {"x86", "x64", "arm", "arm64"});
    if (const TYaml* Switches = Map.Find("InstallerSwitches")) {
        R.OnlyKnown(
            *Switches,
            {"Silent", "SilentWithProgress", "Interactive", "InstallLocation", "Log", "Upgrade", "Custom", "Repair"},
            " in InstallerSwitches" + Where);
        for (const auto& [Name, Value] : Switches->Members) {
            // Checks kind and length. Custom may hold 2048 characters, the other switches 512.
            R.Text(*Switches, Name, false, 1, Name == "Custom" ? 2048 : 512);
            // A switch may not send the installer elsewhere: no address, no share.
            if (Value.Text.find("://") != std::string::npos || Value.Text.find("\\\\") != std::string::npos)
                R.Add("the switch " + Name + Where + " holds an address or a share path: " + Value.Text);
        }
    }
    // Kept outside the block below because the success codes are compared with it, so the expected
    // codes must be read first. It covers one place, the root or a single installer, for each
    // call.
    std::set<long long> Expected;
    if (const TYaml* Codes = Map.Find("ExpectedReturnCodes")) {
        if (Codes->Items.size() > 128)
            R.Add("more than 128 ExpectedReturnCodes" + Where);
        for (const TYaml& C : Codes->Items) {
            const TYaml* Code = C.Find("InstallerReturnCode");
            const auto N = Code ? Integer(*Code) : std::nullopt;
            // The three faults exclude each other, and insert adds the code as it tests for a
            // repeat. The item's response is checked in any case.
            if (!N)
                R.Add("an ExpectedReturnCodes item" + Where + " without a whole-number InstallerReturnCode");
            else if (*N == 0)
                R.Add("ExpectedReturnCodes" + Where + " holds the return code 0");
            else if (!Expected.insert(*N).second)
                R.Add("ExpectedReturnCodes" + Where + " holds " + std::to_string(*N) + " twice");
            const TYaml* Response = R.Text(C, "ReturnResponse", true);
            R.OneOf(Response, "ReturnResponse" + Where, RESPONSES);
            R.Pattern(R.Text(C, "ReturnResponseUrl", false, 1, 2048), "ReturnResponseUrl" + Where, URL);
        }
    }
    if (const TYaml* Success = Map.Find("InstallerSuccessCodes")) {
        if (Success->Items.size() > 16)
            R.Add("more than 16 InstallerSuccessCodes" + Where);
        std::set<long long> Seen;
        for (const TYaml& C : Success->Items) {
            const auto N = Integer(C);
            if (!N || *N == 0)
                R.Add("InstallerSuccessCodes" + Where + " holds " + (N ? "0" : "a value that is no whole number"));
            else if (!Seen.insert(*N).second || Expected.count(*N))
                R.Add("the return code " + std::to_string(*N) + Where + " is listed twice");
        }
    }
    if (const TYaml* Entries = Map.Find("AppsAndFeaturesEntries"))
        for (const TYaml& E : Entries->Items) {
            R.OnlyKnown(E,
                        {"DisplayName", "Publisher", "DisplayVersion", "ProductCode", "UpgradeCode", "InstallerType"},
                        " in AppsAndFeaturesEntries" + Where);
            R.Text(E, "DisplayName", false);
            R.Text(E, "Publisher", false);
            R.Text(E, "DisplayVersion", false, 1, 128);
            R.Text(E, "ProductCode", false, 1, 255);
        }
}

} // namespace

// Works in two passes. The first reads each file, checks the fields they share and sorts the files
// by ManifestType; the second checks each type's own fields, where it needs the identifier and
// version the first pass found. An empty result means that no rule was broken.
std::vector<std::string> WingetManifestProblems(const TFiles& Files)
{
    TRules R;
    std::map<std::string, std::pair<std::string, TYaml>> ByType; // ManifestType -> file, document
    std::string Identifier, Version, ManifestVersion;
    for (const auto& [Name, Text] : Files) {
        R.File = Name;
        TYaml Doc;
        try {
            // A file that cannot be read is reported and passed over, so the others are still
            // checked. Its type is then missing from ByType and brings a second message below.
            Doc = ReadYaml(Text);
        } catch (const std::exception& E) {
            R.Add(std::string("not YAML as winget reads it: ") + E.what());
            continue;
        }
        if (Doc.Kind != TYaml::Mapping) {
            R.Add("not a mapping");
            continue;
        }
        const TYaml* Type = R.Text(Doc, "ManifestType", true);
        R.OneOf(Type, "ManifestType", {"version", "installer", "defaultLocale", "locale"});
        const TYaml* Id = R.Text(Doc, "PackageIdentifier", true, 1, 128);
        R.Pattern(Id, "PackageIdentifier", IDENTIFIER);
        const TYaml* Ver = R.Text(Doc, "PackageVersion", true, 1, 128);
        R.Pattern(Ver, "PackageVersion", VERSION);
        const TYaml* MV = R.Text(Doc, "ManifestVersion", true);
        if (MV && MV->Text != "1.10.0" && MV->Text != "1.12.0")
            R.Add("ManifestVersion " + MV->Text + " is not one the community repository takes (1.10.0, 1.12.0)");
        // The first file with a value sets what the later ones are compared with, so a mismatch is
        // reported at the later file.
        if (Id && Identifier.empty())
            Identifier = Id->Text;
        if (Ver && Version.empty())
            Version = Ver->Text;
        if (MV && ManifestVersion.empty())
            ManifestVersion = MV->Text;
        if ((Id && Id->Text != Identifier) || (Ver && Ver->Text != Version) || (MV && MV->Text != ManifestVersion))
            R.Add("PackageIdentifier, PackageVersion and ManifestVersion differ from the other files'");
        // emplace keeps the first document of a type. A package may have several further locale
        // files, so a repeat of that type is no problem.
        if (Type && !ByType.emplace(Type->Text, std::make_pair(Name, Doc)).second && Type->Text != "locale")
            R.Add("a second manifest of type " + Type->Text);
    }
    for (const char* Needed : {"version", "installer", "defaultLocale"})
        if (!ByType.count(Needed)) {
            // No single file is at fault here, so the message names the manifest as a whole.
            R.File = "the manifest";
            R.Add(std::string("no ") + Needed + " file");
        }
    const std::set<std::string> Common = {"PackageIdentifier", "PackageVersion", "ManifestType", "ManifestVersion"};
    if (ByType.count("version")) {
        // The count test before it matters: operator[] would add an empty entry for a type that is
        // not there.
        const auto& [Name, Doc] = ByType["version"];
        R.File = Name;
        std::set<std::string> Known = Common;
        Known.insert("DefaultLocale");
        R.OnlyKnown(Doc, Known, "");
        const TYaml* Default = R.Text(Doc, "DefaultLocale", true, 1, 20);
        R.Pattern(Default, "DefaultLocale", LOCALE_FORM);
        if (Name != Identifier + ".yaml")
            R.Add("the version file is to be named " + Identifier + ".yaml");
        if (Default && ByType.count("defaultLocale")) {
            // The version file names the default locale and the locale file has to declare the
            // same one, compared letter by letter.
            const TYaml* Locale = ByType["defaultLocale"].second.Find("PackageLocale");
            if (!Locale || Locale->Text != Default->Text)
                R.Add("DefaultLocale " + Default->Text + " has no defaultLocale file");
        }
    }
    if (ByType.count("defaultLocale")) {
        const auto& [Name, Doc] = ByType["defaultLocale"];
        R.File = Name;
        std::set<std::string> Known = Common;
        for (const char* K : {"PackageLocale",
                              "Publisher",
                              "PublisherUrl",
                              "PublisherSupportUrl",
                              "PrivacyUrl",
                              "Author",
                              "PackageName",
                              "PackageUrl",
                              "License",
                              "LicenseUrl",
                              "Copyright",
                              "CopyrightUrl",
                              "ShortDescription",
                              "Description",
                              "Moniker",
                              "Tags",
                              "Agreements",
                              "ReleaseNotes",
                              "ReleaseNotesUrl",
                              "PurchaseUrl",
                              "InstallationNotes",
                              "Documentations",
                              "Icons"})
            Known.insert(K);
        R.OnlyKnown(Doc, Known, "");
        const TYaml* Locale = R.Text(Doc, "PackageLocale", true, 1, 20);
        R.Pattern(Locale, "PackageLocale", LOCALE_FORM);
        R.Text(Doc, "Publisher", true, 2, 256);
        R.Text(Doc, "PackageName", true, 2, 256);
        R.Text(Doc, "License", true, 3, 512);
        R.Text(Doc, "ShortDescription", true, 3, 256);
        for (const char* U : {"PublisherUrl", "PublisherSupportUrl", "PackageUrl", "LicenseUrl", "PrivacyUrl"})
            R.Pattern(R.Text(Doc, U, false, 1, 2048), U, URL);
        if (Locale && Name != Identifier + ".locale." + Locale->Text + ".yaml")
            R.Add("the default locale file is to be named " + Identifier + ".locale." + Locale->Text + ".yaml");
    }
    if (ByType.count("installer")) {
        const auto& [Name, Doc] = ByType["installer"];
        R.File = Name;
        std::set<std::string> Known = INSTALLER_FIELDS;
        Known.insert(Common.begin(), Common.end());
        Known.insert({"Channel", "Installers"});
        // These three belong to a single installer, so at the root they are reported as unknown.
        Known.erase("InstallerUrl");
        Known.erase("InstallerSha256");
        Known.erase("Architecture");
        R.OnlyKnown(Doc, Known, "");
        if (Name != Identifier + ".installer.yaml")
            R.Add("the installer file is to be named " + Identifier + ".installer.yaml");
        CheckInstallerFields(R, Doc, "");
        const TYaml* Installers = Doc.Find("Installers");
        if (!Installers || Installers->Kind != TYaml::Sequence || Installers->Items.empty())
            R.Add("Installers is required and lists at least one installer");
        // Several installers may share one download, as long as they give the same hash for it.
        std::map<std::string, std::string> ShaOfUrl;
        // The check above reports a missing list but does not return, so the loop tests the
        // pointer again.
        for (std::size_t I = 0; Installers && I < Installers->Items.size(); ++I) {
            const TYaml& One = Installers->Items[I];
            const std::string Where = " (installer " + std::to_string(I + 1) + ")";
            R.OnlyKnown(One, INSTALLER_FIELDS, Where);
            R.OneOf(R.Text(One, "Architecture", true), "Architecture" + Where,
                    {"x86", "x64", "arm", "arm64", "neutral"});
            const TYaml* Url = R.Text(One, "InstallerUrl", true, 1, 2048);
            R.Pattern(Url, "InstallerUrl" + Where, URL);
            const TYaml* Sha = R.Text(One, "InstallerSha256", true, 64, 64);
            R.Pattern(Sha, "InstallerSha256" + Where, SHA256);
            if (Url && Sha) {
                // Hex digits may come in either case; without Upper, abc and ABC would count as
                // two hashes.
                const std::string Sha256 = Upper(Sha->Text);
                // emplace leaves an address already seen as it is, and At then points to the hash
                // given first.
                const auto [At, New] = ShaOfUrl.emplace(Url->Text, Sha256);
                if (!New && At->second != Sha256)
                    R.Add("the InstallerUrl " + Url->Text + " has two SHA-256s");
            }
            CheckInstallerFields(R, One, Where);
            // Looks in the installer, then at the root. The manifests made by WingetManifest rely
            // on this, as they give InstallerType once at the root.
            const auto TypeOf = [&](const char* Key) -> std::string {
                const TYaml* V = One.Find(Key);
                if (!V)
                    V = Doc.Find(Key);
                return V ? V->Text : "";
            };
            const std::string Type = TypeOf("InstallerType");
            if (Type.empty())
                R.Add("InstallerType" + Where + " is required, at the root or in the installer");
            if (Type == "zip") {
                if (TypeOf("NestedInstallerType").empty())
                    R.Add("a zip installer" + Where + " needs NestedInstallerType");
                // The same order of lookup as TypeOf, written out because the list itself is
                // needed here and not a text.
                const TYaml* Nested = One.Find("NestedInstallerFiles");
                if (!Nested)
                    Nested = Doc.Find("NestedInstallerFiles");
                if (!Nested || Nested->Items.empty())
                    R.Add("a zip installer" + Where + " needs NestedInstallerFiles");
                else
                    for (const TYaml& File : Nested->Items)
                        R.Text(File, "RelativeFilePath", true, 1, 512);
            }
        }
    }
    return R.Problems;
}

// ---- JSON ----

const TJson* TJson::Find(const std::string& Key) const { return MemberOf(Members, Key); }

namespace {

// Reads JSON by recursive descent: Value calls itself for nested values, and each method starts at
// At and leaves it just past what it read. Numbers stay text and are not converted, so no digits
// are lost.
class TJsonReader {
public:
    explicit TJsonReader(const std::string& T) : Text(T) {}
    TJson Document()
    {
        TJson V = Value();
        Space();
        // Without this a text such as {} x would be accepted for its first part.
        if (At != Text.size())
            Fail("text after the value");
        return V;
    }

private:
    [[noreturn]] void Fail(const std::string& What)
    {
        throw std::runtime_error("JSON at byte " + std::to_string(At) + ": " + What);
    }
    void Space()
    {
        // isspace is undefined for negative values, hence the cast.
        while (At < Text.size() && std::isspace(static_cast<unsigned char>(Text[At])))
            ++At;
    }
    // Skips white space first, so callers need not do so before a quote, colon or closing bracket.
    void Expect(char C)
    {
        Space();
        if (At >= Text.size() || Text[At] != C)
            Fail(std::string("'") + C + "' expected");
        ++At;
    }
    std::string String()
    {
        Expect('"');
        std::string S;
        while (At < Text.size() && Text[At] != '"') {
            if (static_cast<unsigned char>(Text[At]) < 0x20)
                Fail("a control character in a string");
            if (Text[At] == '\\') {
                if (++At >= Text.size())
                    Fail("a string cut short");
                const char E = Text[At];
                if (E == 'u') {
                    if (At + 4 >= Text.size())
                        Fail("a \\u escape cut short");
                    const unsigned Code = std::stoul(Text.substr(At + 1, 4), nullptr, 16);
                    S += Code < 0x80 ? static_cast<char>(Code) : '?';
                    At += 4;
                } else {
                    // Two strings read side by side: n is at index 5 of From, and index 5 of To is
                    // the newline. An escape added to one needs its partner at the same place in
                    // the other.
                    const std::string From = "\"\\/bfnrt", To = "\"\\/\b\f\n\r\t";
                    const auto I = From.find(E);
                    if (I == std::string::npos)
                        Fail("an unknown escape");
                    S += To[I];
                }
                // Steps past the escape's last character, which is the letter itself or, after At
                // += 4, the last hex digit.
                ++At;
            } else
                S += Text[At++];
        }
        if (At >= Text.size())
            Fail("a string cut short");
        ++At;
        return S;
    }
    TJson Value()
    {
        Space();
        if (At >= Text.size())
            Fail("a value expected");
        TJson V;
        const char C = Text[At];
        if (C == '{') {
            V.Kind = TJson::Object;
            ++At;
            Space();
            // The empty object is dealt with first, because the loop below demands a key after the
            // brace and after each comma. That also makes it refuse a comma before the closing
            // brace.
            if (At < Text.size() && Text[At] == '}') {
                ++At;
                return V;
            }
            for (;;) {
                std::string Key = String();
                Expect(':');
                // A repeated key is added again and not refused; Find then gives the first.
                V.Members.push_back({Key, Value()});
                Space();
                if (At < Text.size() && Text[At] == ',') {
                    ++At;
                    continue;
                }
                Expect('}');
                return V;
            }
        }
        if (C == '[') {
            V.Kind = TJson::Array;
            ++At;
            Space();
            if (At < Text.size() && Text[At] == ']') {
                ++At;
                return V;
            }
            for (;;) {
                V.Items.push_back(Value());
                Space();
                if (At < Text.size() && Text[At] == ',') {
                    ++At;
                    continue;
                }
                Expect(']');
                return V;
            }
        }
        if (C == '"') {
            V.Kind = TJson::String;
            V.Text = String();
            return V;
        }
        // Compares just the word's length, so nullx matches null here; the x left over is then
        // refused by the caller, which expects a comma, a bracket or the end.
        for (const char* Word : {"true", "false", "null"})
            if (Text.compare(At, std::strlen(Word), Word) == 0) {
                At += std::strlen(Word);
                V.Kind = Word[0] == 'n' ? TJson::Null : TJson::Bool;
                V.Text = Word;
                return V;
            }
        const std::size_t Start = At;
        while (At < Text.size() && std::string("-+.eE0123456789").find(Text[At]) != std::string::npos)
            ++At;
        // No number character was found, so the value starts with something JSON does not know.
        if (At == Start)
            Fail("a value expected");
        V.Kind = TJson::Number;
        V.Text = Text.substr(Start, At - Start);
        return V;
    }

    // A reference to the caller's text, which has to outlive the reader. ReadJson makes and uses
    // the reader within one expression.
    const std::string& Text;
    std::size_t At = 0;
};

} // namespace

// Throws std::runtime_error with the byte position for text that breaks off or has a character out
// of place.
TJson ReadJson(const std::string& Text) { return TJsonReader(Text).Document(); }

} // namespace CorvelRelease
