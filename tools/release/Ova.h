#pragma once
// Reading and writing OVA archives (POSIX ustar): the sample appliance the build makes and
// the appliance the VBoxManage stand-in imports.
#include <string>
#include <vector>

struct TTarMember {
    std::string Name;
    std::string Data;
};

// A ustar archive of the members, in order, without the two end-of-archive blocks.
std::string WriteUstar(const std::vector<TTarMember>& Members);

// The members of a ustar archive; throws std::runtime_error on a damaged or truncated one.
std::vector<TTarMember> ReadUstar(const std::string& Archive);

// Checks an OVA: the manifest's SHA1 lines against the other members; throws
// std::runtime_error saying what is wrong. Returns the virtual system names of the
// descriptor, in order.
std::vector<std::string> VerifyOva(const std::string& Archive);

// The ovf:id of each VirtualSystem in an OVF descriptor, in order.
std::vector<std::string> VirtualSystemNames(const std::string& Descriptor);
