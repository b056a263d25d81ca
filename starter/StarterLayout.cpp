#include "StarterLayout.h"

#include "ProductSettings.h"

namespace CorvelStarter {

// The layouts read as tables, one control a line.
// clang-format off
const TWindowLayout& MainFormLayout()
{
    static const TWindowLayout Layout{
        L"MainForm", L"Corvel Starter", 600, 600, 134, 60, true, 10,
        {
            {IdButtonStartStop, L"ButtonStartStop", L"Start Corvel", TPlacement::FillAboveBottom, 0, 64, 0},
            {IdButtonAdvanced, L"ButtonAdvanced", L"Advanced", TPlacement::DockBottom, 100, 48, 1},
        }};
    return Layout;
}

const TWindowLayout& ErrorFormLayout()
{
    static const TWindowLayout Layout{
        L"ErrorForm", L"Error", 600, 600, 325, 198, false, 10,
        {
            {IdMemoError, L"MemoError", L"", TPlacement::FillAboveBottom, 0, 37, 1},
            {IdButtonErrorOK, L"ButtonErrorOK", L"OK", TPlacement::DockBottom, 100, 48, 0},
        }};
    return Layout;
}
// clang-format on

std::vector<std::wstring> ErrorTextLines()
{
    return {L"You appear to execute this program from a folder which does not contain the necessary files for it to "
            L"operate properly. Please try reinstalling this program via the Corvel-Installer. If the program "
            L"persists, please contact the developer at:",
            L"", CORVEL_SUPPORT_FORUM_URL};
}

std::wstring MissingProgramLine(const std::wstring& ProgramName)
{
    return L"binary \"" + ProgramName + L"\" not found";
}

} // namespace CorvelStarter
