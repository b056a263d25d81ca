#pragma once
// A small INI file in memory: read with the usual forgiving rules, written back whole with
// its other sections, keys and comment lines in their order. Text is UTF-8.
#include <optional>
#include <string>
#include <vector>

namespace CorvelUtils {

class TIniFile {
public:
    TIniFile() = default;
    // Parses the bytes of a file. Blank lines are not kept; a byte-order mark is remembered.
    static TIniFile Parse(const std::string& Bytes);

    // The value of Key in Section (names compared without regard to case), blanks trimmed and
    // one pair of matching quotes removed; Default when the key is absent.
    std::string ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const;
    // Sets Key in Section, adding the section or key at the end when missing.
    void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);

    // The whole file: CRLF line ends, "key=value" without blanks, the byte-order mark if the
    // parsed file had one.
    std::string Serialize() const;

private:
    struct TLine {
        bool IsKey = false;
        std::string Key;   // for keys
        std::string Value; // for keys
        std::string Text;  // anything else, as read
    };
    struct TSection {
        bool HasHeader = true; // false for lines before the first section
        std::string Name;
        std::vector<TLine> Lines;
    };
    const TSection* Find(const std::string& Name) const;
    TSection* Find(const std::string& Name);

    std::vector<TSection> Sections;
    bool HadByteOrderMark = false;
};

} // namespace CorvelUtils
