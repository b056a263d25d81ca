// Build-time tool for the package's description (runs on the build machine):
//   package_tool describe FACTS.tsv OUTDIR   writes winget's manifest (OUTDIR/winget/), the Intune
//                                            sheet and the bill of materials from the facts the
//                                            build gathered; refuses a manifest winget would refuse
//   package_tool check-winget DIR            the problems winget's validator would find in the
//                                            manifest files in DIR; exit code 1 when there are any
// FACTS.tsv holds one fact per line, its fields separated by tabs:
//   <key> <value>                                   identifier, url, publisher-url, license, ...
//   component <kind> <name> <version> <sha256> <description>
//   tool <name> <version>
#include "BuildFiles.h"
#include "PackageDescription.h"
#include "ProductFacts.h"
#include "TextConv.h"
#include "UninstallEntry.h"

#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace CorvelRelease;

namespace {

std::vector<std::string> Fields(const std::string& Line)
{
    std::vector<std::string> F;
    std::size_t Start = 0;
    for (std::size_t Tab; (Tab = Line.find('\t', Start)) != std::string::npos; Start = Tab + 1)
        F.push_back(Line.substr(Start, Tab - Start));
    F.push_back(Line.substr(Start));
    return F;
}

std::string Narrow(const std::wstring& W) { return CorvelUtils::WideToUtf8(W); }

TPackageFacts ReadFacts(const fs::path& File)
{
    std::map<std::string, std::string> Keys;
    TPackageFacts F;
    std::istringstream In(ReadFile(File));
    std::string Line;
    for (int N = 1; std::getline(In, Line); ++N) {
        if (Line.empty())
            continue;
        const auto V = Fields(Line);
        if (V[0] == "component" && V.size() == 6)
            F.Components.push_back({V[1], V[2], V[3], V[4], V[5]});
        else if (V[0] == "tool" && V.size() == 3)
            F.Tools.push_back({V[1], V[2]});
        else if (V.size() == 2)
            Keys[V[0]] = V[1];
        else
            throw std::runtime_error(File.string() + ":" + std::to_string(N) + ": not a fact: " + Line);
    }
    const auto Key = [&](const char* Name) {
        const auto At = Keys.find(Name);
        if (At == Keys.end() || At->second.empty())
            throw std::runtime_error(File.string() + ": the fact " + Name + " is missing");
        return At->second;
    };
    F.Identifier = Key("identifier");
    F.InstallerUrl = Key("url");
    F.PublisherUrl = Key("publisher-url");
    F.SupportUrl = Key("support-url");
    F.License = Key("license");
    F.ShortDescription = Key("description");
    F.ShippedFile = Key("shipped");
    F.ShippedSha256 = Key("shipped-sha256");
    F.InstallerFile = Key("installer");
    F.Companion = Key("layout") == "companion";
    F.SourceDateEpoch = std::stoll(Key("source-date-epoch"));
    F.Version = CORVEL_VERSION_TEXT;
    F.Name = Narrow(CorvelFacts::DISPLAY_NAME);
    F.Publisher = Narrow(CorvelFacts::PUBLISHER);
    // The entry as the installer writes it: where it lies and when does not matter here.
    const std::wstring Key64 = CorvelFacts::UNINSTALL_REGISTRY_KEY;
    F.EntryKey = Narrow(Key64.substr(Key64.rfind(L'\\') + 1));
    for (const auto& Value :
         CorvelInstaller::UninstallEntryValues(L"C:\\Program Files\\Corvel\\", L"" CORVEL_VERSION_TEXT, 0, L"")) {
        if (Value.Name == L"DisplayName")
            F.EntryDisplayName = Narrow(Value.Text);
        else if (Value.Name == L"Publisher")
            F.EntryPublisher = Narrow(Value.Text);
        else if (Value.Name == L"DisplayVersion")
            F.EntryDisplayVersion = Narrow(Value.Text);
        else if (Value.Name == L"QuietUninstallString")
            F.EntryQuietUninstall = Narrow(Value.Text);
    }
    return F;
}

TFiles ManifestIn(const fs::path& Dir)
{
    TFiles Files;
    for (const auto& Entry : fs::directory_iterator(Dir))
        if (Entry.path().extension() == ".yaml")
            Files[Entry.path().filename().string()] = ReadFile(Entry.path());
    return Files;
}

} // namespace

int main(int Argc, char** Argv)
{
    try {
        const std::string Command = Argc > 1 ? Argv[1] : "";
        if (Command == "describe" && Argc == 4) {
            const TPackageFacts Facts = ReadFacts(Argv[2]);
            const TFiles Manifest = WingetManifest(Facts);
            if (const auto Problems = WingetManifestProblems(Manifest); !Problems.empty()) {
                for (const auto& P : Problems)
                    std::cerr << "package_tool: winget would refuse the manifest: " << P << "\n";
                return 1;
            }
            const fs::path Out = Argv[3];
            fs::remove_all(Out / "winget");
            fs::create_directories(Out / "winget");
            for (const auto& [Name, Text] : Manifest)
                WriteFile(Out / "winget" / Name, Text);
            WriteFile(Out / "Corvel-Intune.md", IntuneSheet(Facts));
            WriteFile(Out / "Corvel.cdx.json", CycloneDxBom(Facts));
            return 0;
        }
        if (Command == "check-winget" && Argc == 3) {
            const auto Problems = WingetManifestProblems(ManifestIn(Argv[2]));
            for (const auto& P : Problems)
                std::cout << P << "\n";
            return Problems.empty() ? 0 : 1;
        }
        std::cerr << "usage: package_tool describe FACTS.tsv OUTDIR | check-winget DIR\n";
        return 2;
    } catch (const std::exception& E) {
        std::cerr << "package_tool: " << E.what() << "\n";
        return 1;
    }
}
