#pragma once
// Texts of the system: Win32 errors for people and for support, the ANSI code page.
#include "TextFile.h"

#include <string>

namespace CorvelUtils {

// Text of a Win32 error code, for messages: "error N: <system text>".
std::wstring DescribeWin32Error(unsigned long Code);
// A failed call for a person and for support: the sentence, then the call and its error.
std::wstring DescribeWin32Failure(const char* Call, unsigned long Code, const std::wstring& Sentence);

std::wstring AnsiToWide(const std::string& Bytes);
// The system's ANSI code page for settings files: strict both ways.
TAnsiCodePage SystemAnsiCodePage();
std::string WideToAnsi(const std::wstring& Text);

} // namespace CorvelUtils
