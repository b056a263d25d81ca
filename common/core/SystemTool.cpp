/*
 * Decides from a command line's text which program it names. SystemToolFileName recognises a few
 * bare tool names through FirstToken, while QuotedFullPathAtStart accepts only a quoted full path.
 * Both answer with an empty result when the line does not fit.
 */
#include "SystemTool.h"
#include "TextConv.h"

#include <array>

namespace CorvelUtils {

namespace {

std::wstring FirstToken(const std::wstring& CommandLine)
{
    // Leading blanks are skipped, then a quoted token runs to its closing quote and a plain one to
    // the next blank; a missing end means the rest of the line. For "cmd.exe" in quotes at the
    // start, the closing quote is at 8, so 8 - 0 - 1 = 7 characters are taken.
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

} // namespace

std::optional<std::wstring> SystemToolFileName(const std::wstring& CommandLine)
{
    static const std::array<std::wstring, 3> Tools = {L"cmd", L"msiexec", L"where"};
    // The whole token must match, so a name with a folder in front is not taken for the tool.
    // "CMD" and "cmd.exe" both give "cmd.exe".
    const std::wstring Token = LowerCase(FirstToken(CommandLine));
    for (const auto& Tool : Tools) {
        if (Token == Tool || Token == Tool + L".exe")
            return Tool + L".exe";
    }
    return std::nullopt;
}

} // namespace CorvelUtils

namespace CorvelUtils {

std::wstring QuotedFullPathAtStart(const std::wstring& CommandLine)
{
    // The quote must be the very first character; unlike FirstToken, this does not skip blanks.
    if (CommandLine.size() < 2 || CommandLine[0] != L'"')
        return {};
    const auto Close = CommandLine.find(L'"', 1);
    // The closing quote must end the line or be followed by a space. Otherwise the program's name
    // could go on after the quote, and the part inside would be a different file.
    if (Close == std::wstring::npos || (Close + 1 < CommandLine.size() && CommandLine[Close + 1] != L' '))
        return {};
    const std::wstring Path = CommandLine.substr(1, Close - 1);
    // A drive and a delimiter, or a UNC name: nothing the system would look for anywhere.
    const bool DrivePath = Path.size() > 3 && Path[1] == L':' && (Path[2] == L'\\' || Path[2] == L'/');
    const bool UncPath = Path.size() > 2 && Path[0] == L'\\' && Path[1] == L'\\';
    return DrivePath || UncPath ? Path : std::wstring();
}

} // namespace CorvelUtils
