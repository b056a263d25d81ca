// Build-time tool for appliances (runs on the build machine):
//   ova_tool sample DESCRIPTOR.ovf OUTPUT.ova   packs the sample appliance: the descriptor, a
//                                               small disk image per virtual system, and a
//                                               manifest of SHA1 digests, in that order
//   ova_tool names APPLIANCE.ova                checks an appliance and prints its virtual
//                                               system names, one per line
//   ova_tool expected-names                     the names the installer and the starter use,
//                                               in the same form
//   ova_tool layout PAYLOAD_BYTES APPLIANCE_BYTES LIMIT
//                                               "appended" or "companion": where the appliance
//                                               goes; fails when no installer can be built
//   ova_tool installer-wall                     the largest installer file the build may write
//   ova_tool ovainfo APPLIANCE.ova OUTPUT.ini SHA256 [companion]
//   ova_tool payload-file RESOURCE|APPLIANCE
//                                               writes the installer's OVAINFO record for it
//   ova_tool image-end PROGRAM.exe              checks that the installer will find the end of
//                                               this linked image where the file ends
//   ova_tool name-uuid NAMESPACE NAME           the name-based (version 5) UUID of NAME
//   ova_tool payload-script STAGE PAYLOADS OUT  writes the resource script of the payloads the
//                                               installer carries: those the build gathers
//                                               from STAGE, the others from PAYLOADS
#include "InstallerFile.h"
#include "BuildFiles.h"
#include "ApplianceRoom.h"
#include "Ova.h"
#include "ProductFacts.h"
#include "Sha1.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <cstring>
#include <cwchar>
#include <string>

using CorvelRelease::ReadFile;
using CorvelRelease::WriteFile;

namespace {

std::string Narrow(const std::wstring& Text) { return std::string(Text.begin(), Text.end()); }

// RFC 4122 version 5: SHA-1 of the namespace's 16 bytes and the name; the same name always
// gives the same UUID.
std::string NameUuid(const std::string& Namespace, const std::string& Name)
{
    std::string Bytes;
    for (std::size_t I = 0; I < Namespace.size(); ++I) {
        if (Namespace[I] == '-' || Namespace[I] == '{' || Namespace[I] == '}')
            continue;
        if (I + 1 >= Namespace.size())
            throw std::runtime_error("not a UUID: " + Namespace);
        Bytes += static_cast<char>(std::stoi(Namespace.substr(I, 2), nullptr, 16));
        ++I;
    }
    if (Bytes.size() != 16)
        throw std::runtime_error("not a UUID: " + Namespace);
    const std::string Hash = Sha1Hex(Bytes + Name);
    unsigned char U[16];
    for (int I = 0; I < 16; ++I)
        U[I] = static_cast<unsigned char>(std::stoi(Hash.substr(2 * I, 2), nullptr, 16));
    U[6] = static_cast<unsigned char>((U[6] & 0x0F) | 0x50);
    U[8] = static_cast<unsigned char>((U[8] & 0x3F) | 0x80);
    char Text[37];
    std::snprintf(Text, sizeof Text, "%02X%02X%02X%02X-%02X%02X-%02X%02X-%02X%02X-%02X%02X%02X%02X%02X%02X", U[0], U[1],
                  U[2], U[3], U[4], U[5], U[6], U[7], U[8], U[9], U[10], U[11], U[12], U[13], U[14], U[15]);
    return Text;
}

// A disk image that says what it is: a VMDK descriptor for an empty disk.
std::string SampleDisk(const std::string& Machine)
{
    return "# Disk DescriptorFile\n"
           "# Sample disk of " +
           Machine +
           ": a placeholder that holds no operating system.\n"
           "version=1\n"
           "CID=fffffffe\n"
           "parentCID=ffffffff\n"
           "createType=\"streamOptimized\"\n\n"
           "# Extent description\n"
           "RDONLY 131072 SPARSE \"" +
           Machine +
           ".vmdk\"\n\n"
           "# The disk Data Base\n"
           "ddb.virtualHWVersion = \"4\"\n"
           "ddb.adapterType=\"ide\"\n"
           "ddb.geometry.cylinders=\"130\"\n"
           "ddb.geometry.heads=\"16\"\n"
           "ddb.geometry.sectors=\"63\"\n";
}

std::string Narrow(const wchar_t* Text) { return std::string(Text, Text + std::wcslen(Text)); }

// The payloads the build gathers (a maker's file or a stand-in, the package, the record);
// the rest are source files of the installer.
bool GatheredByTheBuild(const CorvelFacts::TPayload& Payload)
{
    using namespace CorvelFacts;
    for (const auto& Gathered : {VCREDIST, VBOX, STARTER, OVAINFO})
        if (std::wcscmp(Payload.Resource, Gathered.Resource) == 0)
            return true;
    return false;
}

std::string PayloadScript(const std::string& Stage, const std::string& Payloads)
{
    std::string Script = "// Made by ova_tool payload-script from the product's facts; not edited by hand.\n";
    for (const auto& P : CorvelFacts::CARRIED_PAYLOADS)
        Script += Narrow(P.Resource) + " RCDATA \"" + (GatheredByTheBuild(P) ? Stage : Payloads) + "/" +
                  Narrow(P.FileName) + "\"\n";
    return Script;
}

} // namespace

int main(int Argc, char** Argv)
{
    try {
        const std::string Command = Argc > 1 ? Argv[1] : "";
        if (Command == "sample" && Argc == 4) {
            const std::string Descriptor = ReadFile(Argv[2]);
            const auto Names = VirtualSystemNames(Descriptor);
            if (Names.size() != 2)
                throw std::runtime_error("the sample descriptor must declare two virtual systems");
            std::vector<TTarMember> Members{{"temp.ovf", Descriptor},
                                            {Names[0] + "-disk001.vmdk", SampleDisk(Names[0])},
                                            {Names[1] + "-disk002.vmdk", SampleDisk(Names[1])}};
            std::string Manifest;
            for (const auto& M : Members)
                Manifest += "SHA1(" + M.Name + ")= " + Sha1Hex(M.Data) + "\n";
            Members.push_back({"temp.mf", Manifest});
            WriteFile(Argv[3], WriteUstar(Members));
            return 0;
        }
        if (Command == "names" && Argc == 3) {
            for (const auto& Name : VerifyOva(ReadFile(Argv[2])))
                std::cout << Name << "\n";
            return 0;
        }
        if (Command == "expected-names" && Argc == 2) {
            for (const std::wstring Name : {CorvelFacts::GATEWAY_MACHINE, CorvelFacts::WORKSTATION_MACHINE})
                std::cout << std::string(Name.begin(), Name.end()) << "\n";
            return 0;
        }
        if (Command == "layout" && Argc == 5) {
            const auto Decision =
                CorvelInstaller::DecideApplianceLayout(std::stoll(Argv[2]), std::stoll(Argv[3]), std::stoll(Argv[4]));
            if (!Decision.Problem.empty())
                throw std::runtime_error(Decision.Problem);
            std::cout << (Decision.Layout == CorvelInstaller::TApplianceLayout::Appended ? "appended" : "companion")
                      << "\n";
            return 0;
        }
        if (Command == "installer-wall" && Argc == 2) {
            std::cout << CorvelInstaller::INSTALLER_WALL << "\n";
            return 0;
        }
        if (Command == "pe-version" && Argc == 3) {
            // A program's file version, from its version resource's fixed part (VS_FIXEDFILEINFO,
            // found by its signature): "7.1.4". Nothing, and exit code 1, without one.
            const std::string Image = ReadFile(Argv[2]);
            const std::string Signature("\xBD\x04\xEF\xFE", 4);
            const auto At = Image.find(Signature);
            if (At == std::string::npos || At + 16 > Image.size())
                return 1;
            const auto Word = [&](std::size_t Offset) {
                return static_cast<unsigned>(static_cast<unsigned char>(Image[At + Offset])) |
                       static_cast<unsigned>(static_cast<unsigned char>(Image[At + Offset + 1])) << 8;
            };
            // dwFileVersionMS holds major and minor, dwFileVersionLS the build and revision.
            std::cout << Word(10) << "." << Word(8) << "." << Word(14) << "\n";
            return 0;
        }
        if (Command == "virtualbox-record" && (Argc == 3 || Argc == 4)) {
            std::cout << CorvelInstaller::VirtualBoxRecordText(Argv[2], Argc == 4 ? Argv[3] : "");
            return 0;
        }
        if (Command == "ovainfo" && (Argc == 5 || (Argc == 6 && std::string(Argv[5]) == "companion"))) {
            const auto Size = std::filesystem::file_size(Argv[2]);
            // What the machines ask of the PC, from the descriptor at the archive's start (the
            // appliance may be gigabytes: only its first member is read).
            std::ifstream Ova(Argv[2], std::ios::binary);
            std::string Head(512, '\0');
            Ova.read(Head.data(), 512);
            const auto DescriptorSize = std::strtoull(Head.substr(124, 12).c_str(), nullptr, 8);
            if (!Ova || DescriptorSize == 0 || DescriptorSize > (16u << 20))
                throw std::runtime_error(std::string(Argv[2]) + " does not start with its descriptor");
            std::string Descriptor(DescriptorSize, '\0');
            Ova.read(Descriptor.data(), static_cast<std::streamsize>(DescriptorSize));
            const auto Need = CorvelUtils::MachinesNeed(Descriptor);
            if (!Ova || !Need)
                throw std::runtime_error(std::string(Argv[2]) +
                                         ": its descriptor does not say each machine's memory and processors");
            const std::string Text = CorvelInstaller::OvaInfoText(static_cast<std::int64_t>(Size), Argv[4], Argc == 6,
                                                                  Need->MemoryBytes, Need->LargestProcessors);
            const auto Record = CorvelInstaller::ReadApplianceRecord(Text);
            if (!Record.Problem.empty() || Record.Sha256.empty())
                throw std::runtime_error("not a SHA-256: " + std::string(Argv[4]));
            WriteFile(Argv[3], Text);
            return 0;
        }
        if (Command == "image-end" && Argc == 3) {
            const std::string Image = ReadFile(Argv[2]);
            CorvelUtils::TBytesStream Stream(Image.data(), Image.size());
            const auto Read = CorvelInstaller::ReadImageLayout(Stream);
            if (!Read.Problem.empty())
                throw std::runtime_error(Argv[2] + std::string(": ") + Narrow(Read.Problem));
            if (Read.Layout.ImageEnd != static_cast<std::int64_t>(Image.size()) || Read.Layout.CertificateOffset != 0)
                throw std::runtime_error(Argv[2] + std::string(": the image's headers end it at ") +
                                         std::to_string(Read.Layout.ImageEnd) + " bytes, the file has " +
                                         std::to_string(Image.size()) +
                                         ": the installer would not find an appliance appended here");
            std::cout << Read.Layout.ImageEnd << "\n";
            return 0;
        }
        if (Command == "name-uuid" && Argc == 4) {
            std::cout << NameUuid(Argv[2], Argv[3]) << "\n";
            return 0;
        }
        if (Command == "payload-file" && Argc == 3) {
            // The file name a payload is gathered and unpacked under; APPLIANCE is the maker's appliance.
            const std::string Wanted = Argv[2];
            if (Wanted == "APPLIANCE") {
                std::cout << Narrow(CorvelFacts::APPLIANCE_FILE) << "\n";
                return 0;
            }
            for (const auto& Payload : CorvelFacts::CARRIED_PAYLOADS)
                if (Narrow(Payload.Resource) == Wanted) {
                    std::cout << Narrow(Payload.FileName) << "\n";
                    return 0;
                }
            throw std::runtime_error("no payload named " + Wanted);
        }
        if (Command == "payload-script" && Argc == 5) {
            WriteFile(Argv[4], PayloadScript(Argv[2], Argv[3]));
            return 0;
        }
        std::cerr << "usage: ova_tool sample DESCRIPTOR.ovf OUTPUT.ova | names APPLIANCE.ova | expected-names |\n"
                     "       layout PAYLOAD_BYTES APPLIANCE_BYTES LIMIT | installer-wall\n"
                     "       ovainfo APPLIANCE.ova OUTPUT.ini SHA256 [companion] | payload-script STAGE PAYLOADS "
                     "OUTPUT.rc |\n"
                     "       pe-version PROGRAM.exe | virtualbox-record VERSION [LEAST]\n"
                     "       image-end PROGRAM.exe | name-uuid NAMESPACE NAME | payload-file RESOURCE|APPLIANCE\n";
        return 2;
    } catch (const std::exception& E) {
        std::cerr << "ova_tool: " << E.what() << "\n";
        return 1;
    }
}
