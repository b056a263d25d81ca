// Build-time tool for appliances (runs on the build machine):
//   ova_tool sample DESCRIPTOR.ovf OUTPUT.ova   packs the sample appliance: the descriptor, a
//                                               small disk image per virtual system, and a
//                                               manifest of SHA1 digests, in that order
//   ova_tool names APPLIANCE.ova                checks an appliance and prints its virtual
//                                               system names, one per line
#include "Ova.h"
#include "Sha1.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace {

std::string ReadFile(const std::string& Path)
{
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        throw std::runtime_error("cannot read " + Path);
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

// A disk image that says what it is: a VMDK descriptor for an empty disk.
std::string SampleDisk(const std::string& Machine)
{
    return "# Disk DescriptorFile\n"
           "# Sample disk of " + Machine + ": a placeholder that holds no operating system.\n"
           "version=1\n"
           "CID=fffffffe\n"
           "parentCID=ffffffff\n"
           "createType=\"streamOptimized\"\n\n"
           "# Extent description\n"
           "RDONLY 131072 SPARSE \"" + Machine + ".vmdk\"\n\n"
           "# The disk Data Base\n"
           "ddb.virtualHWVersion = \"4\"\n"
           "ddb.adapterType=\"ide\"\n"
           "ddb.geometry.cylinders=\"130\"\n"
           "ddb.geometry.heads=\"16\"\n"
           "ddb.geometry.sectors=\"63\"\n";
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
            std::ofstream Out(Argv[3], std::ios::binary | std::ios::trunc);
            Out << WriteUstar(Members);
            if (!Out.flush())
                throw std::runtime_error(std::string("cannot write ") + Argv[3]);
            return 0;
        }
        if (Command == "names" && Argc == 3) {
            for (const auto& Name : VerifyOva(ReadFile(Argv[2])))
                std::cout << Name << "\n";
            return 0;
        }
        std::cerr << "usage: ova_tool sample DESCRIPTOR.ovf OUTPUT.ova | ova_tool names APPLIANCE.ova\n";
        return 2;
    } catch (const std::exception& E) {
        std::cerr << "ova_tool: " << E.what() << "\n";
        return 1;
    }
}
