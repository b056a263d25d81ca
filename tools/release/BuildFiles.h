#pragma once
// Whole files read and written by the build's tools, which stop with the file's name when they
// cannot.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace CorvelRelease {

inline std::string ReadFile(const std::filesystem::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        throw std::runtime_error("cannot read " + Path.string());
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

inline void WriteFile(const std::filesystem::path& Path, const std::string& Text)
{
    std::ofstream Out(Path, std::ios::binary | std::ios::trunc);
    Out << Text;
    if (!Out.flush())
        throw std::runtime_error("cannot write " + Path.string());
}

} // namespace CorvelRelease
