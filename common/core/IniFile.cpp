/*
 * Splits INI bytes into sections of lines and joins them again. Parse sorts lines into keys and
 * plain text, and Serialize walks the same list in order. ReadString and WriteString share Find
 * and both stop at the first matching section and key, so they touch the same entry when a file
 * holds duplicates.
 */
#include "IniFile.h"

#include <algorithm>

namespace CorvelUtils {

namespace {

const std::string BOM = "\xEF\xBB\xBF";

std::string Trim(const std::string& S)
{
    const auto First = S.find_first_not_of(" \t");
    if (First == std::string::npos)
        return {};
    const auto Last = S.find_last_not_of(" \t");
    return S.substr(First, Last - First + 1);
}

bool SameName(const std::string& A, const std::string& B)
{
    // The sizes are compared first because std::equal takes B's length on trust. Only A to Z are
    // folded; the bytes of other UTF-8 letters must match exactly.
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
               auto Lower = [](char C) { return (C >= 'A' && C <= 'Z') ? static_cast<char>(C - 'A' + 'a') : C; };
               return Lower(X) == Lower(Y);
           });
}

std::string Unquoted(const std::string& V)
{
    // A lone quote character is not a pair, hence the size test. Blanks inside the quotes survive,
    // since trimming came earlier.
    if (V.size() > 1 && (V.front() == '"' || V.front() == '\'') && V.back() == V.front())
        return V.substr(1, V.size() - 2);
    return V;
}

} // namespace

TIniFile TIniFile::Parse(const std::string& Bytes)
{
    TIniFile Ini;
    std::string Text = Bytes;
    if (Text.compare(0, BOM.size(), BOM) == 0) {
        Ini.HadByteOrderMark = true;
        Text.erase(0, BOM.size());
    }
    std::size_t Start = 0;
    while (Start < Text.size()) {
        auto End = Text.find('\n', Start);
        if (End == std::string::npos)
            End = Text.size();
        std::string Raw = Text.substr(Start, End - Start);
        Start = End + 1;
        // Trim removes only spaces and tabs, so a carriage return left here would end up in the
        // value.
        if (!Raw.empty() && Raw.back() == '\r')
            Raw.pop_back();
        const std::string Line = Trim(Raw);
        if (Line.empty())
            continue;
        // The name ends at the first "]" and the rest of the line is dropped: "[ a ] x" becomes
        // section "a". Without a "]" the line is treated as a key or text.
        if (Line.front() == '[' && Line.find(']') != std::string::npos) {
            Ini.Sections.push_back({true, Trim(Line.substr(1, Line.find(']') - 1)), {}});
            continue;
        }
        // Lines above the first header get a section without one. It can only be the first, so
        // Serialize puts them back on top.
        if (Ini.Sections.empty())
            Ini.Sections.push_back({false, {}, {}});
        TLine L;
        // The first "=" divides the line: "a=b=c" is key "a" with value "b=c". A comment line
        // stays text even when it holds an "=".
        const auto Eq = Line.find('=');
        if (Line.front() != ';' && Line.front() != '#' && Eq != std::string::npos) {
            L.IsKey = true;
            L.Key = Trim(Line.substr(0, Eq));
            L.Value = Trim(Line.substr(Eq + 1));
        } else {
            L.Text = Line;
        }
        Ini.Sections.back().Lines.push_back(L);
    }
    return Ini;
}

const TIniFile::TSection* TIniFile::Find(const std::string& Name) const
{
    for (const auto& S : Sections)
        if (S.HasHeader && SameName(S.Name, Name))
            return &S;
    return nullptr;
}

TIniFile::TSection* TIniFile::Find(const std::string& Name)
{
    return const_cast<TSection*>(static_cast<const TIniFile*>(this)->Find(Name));
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const
{
    if (const TSection* S = Find(Section)) {
        for (const auto& L : S->Lines)
            if (L.IsKey && SameName(L.Key, Key))
                return Unquoted(L.Value);
    }
    return Default;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Key, const std::string& Value)
{
    TSection* S = Find(Section);
    if (!S) {
        Sections.push_back({true, Section, {}});
        S = &Sections.back();
    }
    for (auto& L : S->Lines) {
        if (L.IsKey && SameName(L.Key, Key)) {
            // The value is stored as given, without quotes added; ReadString will take off a
            // matching pair if it has one.
            L.Value = Value;
            return;
        }
    }
    TLine L;
    L.IsKey = true;
    L.Key = Key;
    L.Value = Value;
    S->Lines.push_back(L);
}

std::string TIniFile::Serialize() const
{
    std::string Out = HadByteOrderMark ? BOM : std::string();
    for (const auto& S : Sections) {
        if (S.HasHeader)
            Out += "[" + S.Name + "]\r\n";
        // Values still carry the quotes they were parsed with, because only ReadString removes
        // them.
        for (const auto& L : S.Lines)
            Out += (L.IsKey ? L.Key + "=" + L.Value : L.Text) + "\r\n";
    }
    return Out;
}

} // namespace CorvelUtils
