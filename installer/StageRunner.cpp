#include "StageRunner.h"

#include "TextConv.h"

namespace CorvelInstaller {

std::wstring StatusLine(int Step, const std::wstring& Status)
{
    using CorvelUtils::DecimalText;
    if (IsProgressStep(Step))
        return L"Step " + DecimalText(Step) + L" / " + DecimalText(MAX_STEPS) + L" : " + Status;
    return L"Error : " + Status;
}

} // namespace CorvelInstaller
