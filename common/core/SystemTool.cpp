#include "SystemTool.h"

#include <array>
#include <cwctype>

namespace CorvelUtils {

namespace {

std::wstring FirstToken(const std::wstring& CommandLine)
{
    std::size_t I = 0;
    while (I < CommandLine.size() && (CommandLine[I] == L' ' || CommandLine[I] == L'\t'))
        ++I;
    if (I < CommandLine.size() && CommandLine[I] == L'"') {
        const auto Close = CommandLine.find(L'"', I + 1);
        return CommandLine.substr(I + 1, (Close == std::wstring::npos ? CommandLine.size() : Close) - I - 1);
    }
    const auto End = CommandLine.find_first_of(L" \t", I);
    return CommandLine.substr(I, (End == std::wstring::npos ? CommandLine.size() : End) - I);
}

std::wstring Lower(std::wstring S)
{
    for (auto& C : S)
        C = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(C)));
    return S;
}

} // namespace

std::optional<std::wstring> SystemToolFileName(const std::wstring& CommandLine)
{
    static const std::array<std::wstring, 3> Tools = {L"cmd", L"msiexec", L"where"};
    const std::wstring Token = Lower(FirstToken(CommandLine));
    for (const auto& Tool : Tools) {
        if (Token == Tool || Token == Tool + L".exe")
            return Tool + L".exe";
    }
    return std::nullopt;
}

} // namespace CorvelUtils
