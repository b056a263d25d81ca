// Text from the system: error descriptions and the ANSI code page.
#include "Text_win.h"
#include "TextConv.h"
#include "Win32Handle_win.h"

#include <windows.h>

#include <cstring>

namespace CorvelUtils {

// Falls back to the bare number when the system has no text for Code.
std::wstring DescribeWin32Error(unsigned long Code)
{
    TLocalMemory<wchar_t*> Text;
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer, so the address of that
    // pointer is passed under a cast; Text frees the buffer. IGNORE_INSERTS leaves placeholders
    // such as %1 alone, since no arguments are given for them.
    const DWORD Length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, Code, 0, reinterpret_cast<wchar_t*>(Text.Put()), 0, nullptr);
    std::wstring Message = L"error " + CorvelUtils::DecimalText(Code);
    if (Length > 0 && Text) {
        std::wstring System(Text.Get(), Length);
        // System texts usually end in a full stop and a line break, which would spoil a sentence
        // built around them: "Access is denied.\r\n" for code 5 becomes "error 5: Access is
        // denied".
        while (!System.empty() &&
               (System.back() == L'\n' || System.back() == L'\r' || System.back() == L' ' || System.back() == L'.'))
            System.pop_back();
        Message += L": " + System;
    }
    return Message;
}

std::wstring DescribeWin32Failure(const char* Call, unsigned long Code, const std::wstring& Sentence)
{
    // Widens Call character by character, which is enough for ASCII function names. The result
    // reads like "Sentence (ReadFile: error 5: Access is denied)".
    return Sentence + L" (" + std::wstring(Call, Call + std::strlen(Call)) + L": " + DescribeWin32Error(Code) + L")";
}

std::wstring AnsiToWide(const std::string& Bytes)
{
    // The conversion call treats a length of zero as an error, so empty input is answered here.
    if (Bytes.empty())
        return {};
    // The first call only measures, the second fills. With the length given explicitly, no
    // terminator is counted and embedded zeros are kept. Invalid bytes do not make it fail, unlike
    // in SystemAnsiCodePage.
    const int Length = MultiByteToWideChar(CP_ACP, 0, Bytes.data(), static_cast<int>(Bytes.size()), nullptr, 0);
    std::wstring Text(static_cast<std::size_t>(Length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, Bytes.data(), static_cast<int>(Bytes.size()), Text.data(), Length);
    return Text;
}

std::string WideToAnsi(const std::wstring& Text)
{
    if (Text.empty())
        return {};
    // Characters the code page lacks are replaced by a similar or default one without notice;
    // SystemAnsiCodePage's FromUtf8 refuses them instead.
    const int Length =
        WideCharToMultiByte(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0, nullptr, nullptr);
    std::string Bytes(static_cast<std::size_t>(Length), '\0');
    WideCharToMultiByte(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), Bytes.data(), Length, nullptr, nullptr);
    return Bytes;
}

TAnsiCodePage SystemAnsiCodePage()
{
    TAnsiCodePage CodePage;
    CodePage.ToUtf8 = [](std::string_view Bytes) -> std::optional<std::string> {
        if (Bytes.empty())
            return std::string();
        const int Size = static_cast<int>(Bytes.size());
        // MB_ERR_INVALID_CHARS makes a byte sequence outside the code page fail, so the caller
        // gets nullopt, distinct from the empty string that empty input gives.
        const int Length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, Bytes.data(), Size, nullptr, 0);
        if (Length <= 0)
            return std::nullopt;
        std::wstring Text(static_cast<std::size_t>(Length), L'\0');
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, Bytes.data(), Size, Text.data(), Length);
        return WideToUtf8(Text);
    };
    CodePage.FromUtf8 = [](std::string_view Utf8) -> std::optional<std::string> {
        const std::wstring Text = Utf8ToWide(Utf8);
        if (Text.empty())
            return std::string();
        const int Size = static_cast<int>(Text.size());
        BOOL Lossy = FALSE;
        // Without WC_NO_BEST_FIT_CHARS a look-alike letter could be substituted and Lossy stay
        // false. The measuring call already tells whether anything would be lost, so the second
        // need not ask.
        const int Length =
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Text.data(), Size, nullptr, 0, nullptr, &Lossy);
        if (Length <= 0 || Lossy)
            return std::nullopt;
        std::string Bytes(static_cast<std::size_t>(Length), '\0');
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Text.data(), Size, Bytes.data(), Length, nullptr, nullptr);
        return Bytes;
    };
    return CodePage;
}

} // namespace CorvelUtils
