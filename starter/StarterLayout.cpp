#include "StarterLayout.h"

#include "MachineControl.h"
#include "ProductSettings.h"

namespace CorvelStarter {

using CorvelWindowKit::TKind;
using CorvelWindowKit::TWindowLayout;

namespace {

// The class name tests and tools find the starter's windows by.
const wchar_t* const FORM_CLASS = L"TCorvelStarterForm";
const wchar_t* const STARTER_TITLE = L"" CORVEL_STARTER_TITLE;

} // namespace

// The layouts read as tables, one control a line: Id, name, kind, text, left, space above,
// height, fills the rest, at the bottom, starts a group, selected, character height, the label
// that names it.
// clang-format off
const TWindowLayout& MainFormLayout()
{
    static const TWindowLayout Layout{
        {FORM_CLASS, STARTER_TITLE, 600, 600, L"MAINICON"}, true, 200, 220, {10, 10, 0},
        {
            {IdButtonStartStop, L"ButtonStartStop", TKind::Button, START_CAPTION, 10, 0, 0, true, false, false, false, 64},
            {IdLabelState, L"LabelState", TKind::Label, L"", 10, 0, 48, false, true, false, false, 18},
            {IdButtonAdvanced, L"ButtonAdvanced", TKind::Button, L"&Advanced", 10, 0, 100, false, true, false, false, 48},
        }};
    return Layout;
}

// OK comes first in the tab order and is the default button.
const TWindowLayout& ErrorFormLayout()
{
    static const TWindowLayout Layout{
        {FORM_CLASS, L"Error", 600, 600, L"MAINICON"}, false, 200, 220, {10, 10, 0},
        {
            {IdButtonErrorOK, L"ButtonErrorOK", TKind::Button, L"OK", 10, 0, 100, false, true, false, true, 48},
            {IdLabelErrorHeading, L"LabelErrorHeading", TKind::BoldLabel, L"A program Corvel Starter needs is missing", 10, 0, 0, false, false, false, false, 0},
            {IdMemoError, L"MemoError", TKind::Memo, L"", 10, 0, 0, true, false, false, false, 37, IdLabelErrorHeading},
        }};
    return Layout;
}

// Set up comes first in the tab order and is the default button.
const TWindowLayout& SetUpFormLayout()
{
    static const TWindowLayout Layout{
        {FORM_CLASS, STARTER_TITLE, 560, 330, L"MAINICON"}, false, 200, 220, {15, 10, 0},
        {
            {IdLabelSetUpHeading, L"LabelSetUpHeading", TKind::BoldLabel, L"", 15, 0, 0, false, false, false, false, 0},
            {IdLabelSetUpExplanation, L"LabelSetUpExplanation", TKind::Label, L"", 15, 0, 64, false, false, false, false, 0},
            {IdProgressSetUp, L"ProgressSetUp", TKind::ProgressBar, L"", 15, 0, 22, false, false, false, false, 0, IdLabelSetUpHeading},
            {IdLabelSetUpStatus, L"LabelSetUpStatus", TKind::Label, L"", 15, 0, 64, false, false, false, false, 0},
            {IdButtonSetUp, L"ButtonSetUp", TKind::Button, L"&Set up", 15, 0, 36, false, true, false, true, 0},
            {IdButtonSetUpCancel, L"ButtonSetUpCancel", TKind::Button, L"Cancel", 15, 0, 36, false, true, false, false, 0},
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
