#include "PendingDeletes.h"

#include "PathText.h"
#include "TextConv.h"

#include <vector>

namespace CorvelInstaller {

namespace {

// Where each string of the value starts and ends (its NUL excluded); a final NUL ends the last.
struct TSpan {
    std::size_t Start, End;
};

std::vector<TSpan> Strings(std::wstring_view Text)
{
    std::vector<TSpan> Spans;
    for (std::size_t Start = 0; Start < Text.size();) {
        std::size_t End = Text.find(L'\0', Start);
        if (End == std::wstring_view::npos)
            End = Text.size();
        Spans.push_back({Start, End});
        Start = End + 1;
    }
    return Spans;
}

} // namespace

TPendingRewrite CancelDeletesUnder(std::wstring_view MultiString, const std::wstring& Folder)
{
    const std::wstring Own = CorvelUtils::LowerCase(CorvelUtils::ExcludeTrailingPathDelimiter(Folder));
    const auto Below = [&Own](std::wstring_view Source) {
        std::wstring Path(Source);
        if (Path.rfind(L"\\??\\", 0) == 0)
            Path.erase(0, 4);
        Path = CorvelUtils::LowerCase(CorvelUtils::ExcludeTrailingPathDelimiter(Path));
        return Path == Own || Path.rfind(Own + L"\\", 0) == 0;
    };
    const std::vector<TSpan> Spans = Strings(MultiString);
    TPendingRewrite Rewrite;
    std::wstring Kept;
    std::size_t From = 0; // the first character not yet copied
    for (std::size_t I = 0; I + 1 < Spans.size(); I += 2) {
        const TSpan Source = Spans[I], Target = Spans[I + 1];
        const std::wstring_view Name = MultiString.substr(Source.Start, Source.End - Source.Start);
        if (Name.empty() || Target.End != Target.Start || !Below(Name))
            continue;
        // The pair goes with both its NULs; everything before it stays as it was.
        Kept.append(MultiString.substr(From, Source.Start - From));
        From = Target.End < MultiString.size() ? Target.End + 1 : MultiString.size();
        ++Rewrite.Cancelled;
    }
    Kept.append(MultiString.substr(From));
    if (Kept.find_first_not_of(L'\0') != std::wstring::npos)
        Rewrite.Text = std::move(Kept);
    return Rewrite;
}

std::optional<std::size_t> CancelPendingDeletes(const std::function<std::optional<TPendingValue>()>& Read,
                                                const std::function<bool(const std::optional<std::wstring>&)>& Write,
                                                const std::wstring& Folder)
{
    const auto Before = Read();
    if (!Before)
        return std::nullopt;
    if (!Before->Exists)
        return 0;
    const TPendingRewrite Rewrite = CancelDeletesUnder(Before->Text, Folder);
    if (Rewrite.Cancelled == 0)
        return 0;
    // Another program may have added its own entry since: that entry is never written over.
    const auto Again = Read();
    if (!Again || Again->Exists != Before->Exists || Again->Text != Before->Text)
        return std::nullopt;
    if (!Write(Rewrite.Text))
        return std::nullopt;
    return Rewrite.Cancelled;
}

} // namespace CorvelInstaller
