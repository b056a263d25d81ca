/*
 * Converts between UTF-8 and wide text and holds small helpers for numbers, line ends, splitting
 * and case. The two conversions go through single code points and do not fail: what they cannot
 * decode becomes U+FFFD. ParseMilliseconds, in contrast, refuses bad input with an empty result.
 */
#include "TextConv.h"

#include <cwctype>

#include <cstdint>

namespace CorvelUtils {

namespace {

constexpr char32_t REPLACEMENT_CHAR = 0xFFFD;

void AppendCodePoint(std::wstring& Out, char32_t Cp)
{
    // Code points above 0xFFFF need two UTF-16 units: U+1F600 less 0x10000 is 0xF600, which gives
    // 0xD83D and 0xDE00. A 32-bit wchar_t holds the value whole.
    if constexpr (sizeof(wchar_t) == 2) {
        if (Cp >= 0x10000) {
            Cp -= 0x10000;
            Out.push_back(static_cast<wchar_t>(0xD800 + (Cp >> 10)));
            Out.push_back(static_cast<wchar_t>(0xDC00 + (Cp & 0x3FF)));
            return;
        }
    }
    Out.push_back(static_cast<wchar_t>(Cp));
}

void AppendUtf8(std::string& Out, char32_t Cp)
{
    // The value's size picks one to four bytes; six bits go into each byte after the first. U+20AC
    // takes three: E2 82 AC.
    if (Cp < 0x80) {
        Out.push_back(static_cast<char>(Cp));
    } else if (Cp < 0x800) {
        Out.push_back(static_cast<char>(0xC0 | (Cp >> 6)));
        Out.push_back(static_cast<char>(0x80 | (Cp & 0x3F)));
    } else if (Cp < 0x10000) {
        Out.push_back(static_cast<char>(0xE0 | (Cp >> 12)));
        Out.push_back(static_cast<char>(0x80 | ((Cp >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (Cp & 0x3F)));
    } else {
        Out.push_back(static_cast<char>(0xF0 | (Cp >> 18)));
        Out.push_back(static_cast<char>(0x80 | ((Cp >> 12) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | ((Cp >> 6) & 0x3F)));
        Out.push_back(static_cast<char>(0x80 | (Cp & 0x3F)));
    }
}

} // namespace

std::wstring Utf8ToWide(std::string_view Utf8)
{
    std::wstring Out;
    Out.reserve(Utf8.size());
    std::size_t I = 0;
    while (I < Utf8.size()) {
        const auto Lead = static_cast<std::uint8_t>(Utf8[I]);
        // Extra is how many continuation bytes the lead byte announces; the mask keeps the lead's
        // own share of the code point's bits.
        int Extra = 0;
        char32_t Cp = 0;
        if (Lead < 0x80) {
            Cp = Lead;
        } else if ((Lead & 0xE0) == 0xC0) {
            Extra = 1;
            Cp = Lead & 0x1F;
        } else if ((Lead & 0xF0) == 0xE0) {
            Extra = 2;
            Cp = Lead & 0x0F;
        } else if ((Lead & 0xF8) == 0xF0) {
            Extra = 3;
            Cp = Lead & 0x07;
        } else {
            AppendCodePoint(Out, REPLACEMENT_CHAR);
            ++I;
            continue;
        }
        // A sequence that would run past the end gives one replacement character and ends the
        // conversion; this also keeps the loop below within the text.
        if (I + Extra >= Utf8.size()) {
            AppendCodePoint(Out, REPLACEMENT_CHAR);
            break;
        }
        bool Valid = true;
        for (int K = 1; K <= Extra; ++K) {
            const auto Next = static_cast<std::uint8_t>(Utf8[I + K]);
            if ((Next & 0xC0) != 0x80) {
                Valid = false;
                break;
            }
            Cp = (Cp << 6) | (Next & 0x3F);
        }
        // Only the lead byte is given up, so decoding resumes at the next byte and a good
        // character right after a broken lead is kept.
        if (!Valid || Cp > 0x10FFFF || (Cp >= 0xD800 && Cp <= 0xDFFF)) {
            AppendCodePoint(Out, REPLACEMENT_CHAR);
            ++I;
            continue;
        }
        AppendCodePoint(Out, Cp);
        I += 1 + Extra;
    }
    return Out;
}

std::string WideToUtf8(std::wstring_view Wide)
{
    std::string Out;
    Out.reserve(Wide.size());
    for (std::size_t I = 0; I < Wide.size(); ++I) {
        char32_t Cp = static_cast<char32_t>(Wide[I]);
        if constexpr (sizeof(wchar_t) == 2) {
            if (Cp >= 0xD800 && Cp <= 0xDBFF && I + 1 < Wide.size()) {
                const char32_t Low = static_cast<char32_t>(Wide[I + 1]);
                if (Low >= 0xDC00 && Low <= 0xDFFF) {
                    Cp = 0x10000 + ((Cp - 0xD800) << 10) + (Low - 0xDC00);
                    ++I;
                }
            }
        }
        // Surrogates still here are unpaired, and UTF-8 has no form for them.
        if ((Cp >= 0xD800 && Cp <= 0xDFFF) || Cp > 0x10FFFF)
            Cp = REPLACEMENT_CHAR;
        AppendUtf8(Out, Cp);
    }
    return Out;
}

std::wstring DecimalText(long long N) { return DecimalText(N, 1); }

std::wstring DecimalText(long long N, int Width)
{
    // Negating the smallest long long directly would overflow. Adding 1 first keeps the negation
    // in range, and the unsigned 1 restores the magnitude.
    const std::string Digits = std::to_string(N < 0 ? -(N + 1) + 1ULL : static_cast<unsigned long long>(N));
    // Width counts digits, not the sign: -5 at width 3 becomes "-005".
    std::wstring Text(Digits.size() < static_cast<std::size_t>(Width) ? Width - Digits.size() : 0, L'0');
    Text.append(Digits.begin(), Digits.end());
    return N < 0 ? L"-" + Text : Text;
}

std::optional<unsigned> ParseMilliseconds(std::wstring_view Text, unsigned Limit)
{
    // Nine digits reach at most 999999999, which fits a 32-bit unsigned, so the sum below cannot
    // wrap. Leading zeros count towards the nine.
    if (Text.empty() || Text.size() > 9)
        return std::nullopt;
    unsigned Value = 0;
    for (wchar_t C : Text) {
        if (C < L'0' || C > L'9')
            return std::nullopt;
        Value = Value * 10 + static_cast<unsigned>(C - L'0');
    }
    if (Value > Limit)
        return std::nullopt;
    return Value;
}

std::wstring WithCrLf(std::wstring_view Text)
{
    std::wstring Out;
    Out.reserve(Text.size() + Text.size() / 32);
    for (std::size_t I = 0; I < Text.size(); ++I) {
        // The test looks at the input, not at Out, so an existing CR LF stays single and each of
        // two line feeds in a row gets its own CR.
        if (Text[I] == L'\n' && (I == 0 || Text[I - 1] != L'\r'))
            Out += L'\r';
        Out += Text[I];
    }
    return Out;
}

std::vector<std::wstring> SplitText(std::wstring_view Text, wchar_t Delimiter)
{
    std::vector<std::wstring> Pieces;
    std::size_t Start = 0;
    // The piece is added before the end is tested, so a trailing delimiter yields a last empty
    // piece: "a;" gives "a" and "".
    for (;;) {
        const std::size_t End = Text.find(Delimiter, Start);
        Pieces.emplace_back(Text.substr(Start, End == std::wstring_view::npos ? std::wstring_view::npos : End - Start));
        if (End == std::wstring_view::npos)
            return Pieces;
        Start = End + 1;
    }
}

std::wstring LowerCase(std::wstring Text)
{
    // The mapping is one character to one, so the length never changes; towlower follows the C
    // locale in force.
    for (auto& C : Text)
        C = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(C)));
    return Text;
}

} // namespace CorvelUtils
