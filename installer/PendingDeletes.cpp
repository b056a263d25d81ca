/*
 * Works on Windows' list of pending renames as text and touches no registry itself.
 * ReadPendingRenames splits the text into pairs, CancelDeletesUnder takes deletes out of them, and
 * PendingRenamesText joins the rest again. The pairs that stay keep their order.
 */
#include "PendingDeletes.h"

#include "PathText.h"
#include "TextConv.h"

#include <algorithm>

namespace CorvelInstaller {

std::vector<TPendingRename> ReadPendingRenames(std::wstring_view MultiString)
{
    // Empty strings are kept, since they are the targets of deletes: a, NUL, NUL, b, NUL, c, NUL,
    // NUL splits into a, "", b, c, "" and gives the pairs (a, "") and (b, c).
    std::vector<std::wstring> Strings;
    std::size_t Start = 0;
    while (Start < MultiString.size()) {
        std::size_t End = MultiString.find(L'\0', Start);
        if (End == std::wstring_view::npos)
            End = MultiString.size();
        Strings.emplace_back(MultiString.substr(Start, End - Start));
        Start = End + 1;
    }
    std::vector<TPendingRename> Renames;
    // A source is never empty: an empty one is the list's terminator.
    for (std::size_t I = 0; I < Strings.size() && !Strings[I].empty(); I += 2)
        Renames.push_back({Strings[I], I + 1 < Strings.size() ? Strings[I + 1] : L""});
    return Renames;
}

std::wstring PendingRenamesText(const std::vector<TPendingRename>& Renames)
{
    std::wstring Text;
    for (const auto& R : Renames) {
        Text += R.Source;
        Text += L'\0';
        Text += R.Target;
        Text += L'\0';
    }
    Text += L'\0';
    return Text;
}

std::size_t CancelDeletesUnder(std::vector<TPendingRename>& Renames, const std::wstring& Folder)
{
    const std::wstring Own = CorvelUtils::LowerCase(CorvelUtils::ExcludeTrailingPathDelimiter(Folder));
    const auto Below = [&Own](const std::wstring& Source) {
        std::wstring Path = Source;
        if (Path.rfind(L"\\??\\", 0) == 0)
            Path.erase(0, 4);
        Path = CorvelUtils::LowerCase(CorvelUtils::ExcludeTrailingPathDelimiter(Path));
        // The added backslash keeps neighbours out: for C:\Corvel, C:\Corvel\a.exe matches and
        // C:\Corvel2\a.exe does not.
        return Path == Own || Path.rfind(Own + L"\\", 0) == 0;
    };
    const auto Before = Renames.size();
    std::erase_if(Renames, [&](const TPendingRename& R) { return R.Target.empty() && Below(R.Source); });
    return Before - Renames.size();
}

} // namespace CorvelInstaller
