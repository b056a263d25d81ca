#pragma once
// What describes the shipped package to the tools that deploy it, made from the build's own facts
// so that nothing is typed twice: winget's multi-file manifest, a sheet for Intune's Win32 apps
// and a CycloneDX bill of materials. Also the rules winget's validator applies to a manifest, so
// the build refuses to write one the community repository would refuse.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace CorvelRelease {

// One file the package carries or is: its name, its version where it has one, its SHA-256.
struct TComponent {
    std::string Kind; // "application", "file" or "data" (CycloneDX's component types)
    std::string Name;
    std::string Version;
    std::string Sha256;
    std::string Description;
};

struct TTool {
    std::string Name;
    std::string Version;
};

struct TPackageFacts {
    std::string Identifier; // winget's PackageIdentifier, "Publisher.Name"
    std::string Version;
    std::string Name;
    std::string Publisher;
    std::string PublisherUrl;
    std::string SupportUrl;
    std::string License;
    std::string ShortDescription;
    std::string InstallerUrl;
    // The file a deployment tool downloads and runs, and its SHA-256: the installer itself, or,
    // with the appliance beside it, a zip holding the pair.
    std::string ShippedFile;
    std::string ShippedSha256;
    bool Companion = false;
    std::string InstallerFile; // the installer's name inside the zip
    // The installed-apps entry the installer writes: its key's name and values.
    std::string EntryKey;
    std::string EntryDisplayName;
    std::string EntryPublisher;
    std::string EntryDisplayVersion;
    std::string EntryQuietUninstall; // the entry's QuietUninstallString
    std::vector<TComponent> Components;
    std::vector<TTool> Tools;
    std::int64_t SourceDateEpoch = 0;
};

// One exit code of the installer as the deployment tools read it.
struct TReturnCode {
    int Code;
    std::string Meaning;
    std::string WingetResponse; // empty for success
    std::string IntuneType;     // "Success", "Soft reboot", "Hard reboot", "Retry" or "Failed"
};
// The installer's exit codes, in its own table's order; throws when a code of that table has no
// reading for the deployment tools (a code added to the program and not here).
std::vector<TReturnCode> ReturnCodes();

// The package's files: name -> text.
using TFiles = std::map<std::string, std::string>;
// winget's three files (version, installer, default locale), schema 1.12.
TFiles WingetManifest(const TPackageFacts& Facts);
// Intune's Win32 app, in Markdown: the commands, the return codes, the detection rule.
std::string IntuneSheet(const TPackageFacts& Facts);
// CycloneDX 1.5, JSON; the same facts give the same bytes.
std::string CycloneDxBom(const TPackageFacts& Facts);

// A YAML document of block mappings, block sequences and plain or quoted scalars: what a winget
// manifest is written in. Throws std::runtime_error, with the line, on anything else.
struct TYaml {
    enum TKind { Scalar, Mapping, Sequence } Kind = Scalar;
    std::string Text;
    std::vector<std::pair<std::string, TYaml>> Members;
    std::vector<TYaml> Items;
    const TYaml* Find(const std::string& Key) const;
};
TYaml ReadYaml(const std::string& Text);

// What winget's validator would refuse in a multi-file manifest (file name -> text): each a
// sentence naming the file and the field. Empty when it passes.
std::vector<std::string> WingetManifestProblems(const TFiles& Files);

// A JSON value, for reading the bill back.
struct TJson {
    enum TKind { Null, Bool, Number, String, Array, Object } Kind = Null;
    std::string Text; // a string's value, a number's digits, "true"/"false"
    std::vector<TJson> Items;
    std::vector<std::pair<std::string, TJson>> Members;
    const TJson* Find(const std::string& Key) const;
};
// Throws std::runtime_error on text that is not one JSON value.
TJson ReadJson(const std::string& Text);

} // namespace CorvelRelease
