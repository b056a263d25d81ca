/*
 * Builds the status line; a step outside 0 to Steps, such as Fail's -1, gives the error form.
 */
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

} // namespace CorvelInstaller
