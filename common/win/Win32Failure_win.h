#pragma once
// The exception text of a failed Win32 call inside the utilities: the sentence, the call and
// its error, as DescribeWin32Failure words them, in UTF-8.
#include "Processes_win.h"
#include "Text_win.h"
#include "TextConv.h"

#include <functional>
#include <string>

namespace CorvelUtils {

inline std::string Win32Failure(const char* Call, unsigned long Code, const std::wstring& Sentence)
{
    return WideToUtf8(DescribeWin32Failure(Call, Code, Sentence));
}

// The routine SetMessagePump installed, which the utilities' waits call.
std::function<void()>& InstalledPump();

} // namespace CorvelUtils
