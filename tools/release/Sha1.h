#pragma once
// SHA-1 of a byte string, as lower-case hex: what OVA manifests record.
#include <string>

std::string Sha1Hex(const std::string& Bytes);
