#include "StageRunner.h"

#include "TextConv.h"

namespace CorvelInstaller {

std::wstring StatusLine(int Step, const std::wstring& Status, int Steps)
{
    using CorvelUtils::DecimalText;
    if (IsProgressStep(Step, Steps))
        return L"Step " + DecimalText(Step) + L" / " + DecimalText(Steps) + L" : " + Status;
    return L"Error : " + Status;
}

std::wstring FailureLine(const char* Message)
{
    std::wstring Text = CorvelUtils::Utf8ToWide(Message ? Message : "");
    if (Text.empty())
        Text = L"the stage raised a failure without a message";
    return L"Info: " + Text + (Text.back() == L'.' ? L"" : L".");
}

} // namespace CorvelInstaller
