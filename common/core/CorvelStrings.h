#pragma once
// String lists: the log and capture lists that operations append whole lines to.
// An item may hold line breaks (a child's whole output is one item).
#include <cstddef>
#include <string>
#include <vector>

namespace CorvelUtils {

class TStrings {
public:
    virtual ~TStrings() = default;
    virtual void Add(const std::wstring& S) = 0;
    virtual std::size_t Count() const = 0;
    virtual std::wstring Get(std::size_t Index) const = 0;
};

class TStringList final : public TStrings {
public:
    TStringList() = default;
    TStringList(std::initializer_list<std::wstring> Init) : Items(Init) {}

    void Add(const std::wstring& S) override { Items.push_back(S); }
    std::size_t Count() const override { return Items.size(); }
    std::wstring Get(std::size_t Index) const override { return Items.at(Index); }
    const std::vector<std::wstring>& All() const { return Items; }

private:
    std::vector<std::wstring> Items;
};

// The items as one text, each followed by a line break: what a program said, to be searched.
inline std::wstring JoinedLines(const TStrings& Lines)
{
    std::wstring Text;
    for (std::size_t I = 0; I < Lines.Count(); ++I)
        Text += Lines.Get(I) + L"\n";
    return Text;
}

} // namespace CorvelUtils
