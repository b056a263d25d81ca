/*
 * Asks for a folder in a small modal window and hands back the text as typed, or nothing.
 * AskForFolder builds the form from a static layout table, runs it modally and reads Answer once
 * the loop has ended. OnCommand is the one place that sets Answer, so any other way out of the
 * loop counts as a cancel. The path itself is not judged here.
 */
#include "FolderPrompt_win.h"

#include "ProductFacts.h"
#include "TableWindow_win.h"
#include "WinUi_win.h"

#include <windows.h>

namespace CorvelInstaller {

namespace {

using CorvelWindowKit::TKind;

const std::wstring FOLDER_PROMPT_TEXT = L"&Type the full path of the folder to unpack into, for example "
                                        L"D:\\CorvelTemp. It is checked as the first one was.";

// clang-format off
const CorvelWindowKit::TWindowLayout& FolderPromptLayout()
{
    // Built on the first call and kept until the process ends, so the reference handed to a form's
    // base class never dangles.
    static const CorvelWindowKit::TWindowLayout Layout{
        {L"TFolderPromptForm", CorvelFacts::INSTALLER_TITLE, 520, 210, L"MAINICON"}, false, 200, 160, {15, 10, 0},
        {
            {IdLabelFolderPrompt, L"LabelFolderPrompt", TKind::Label, FOLDER_PROMPT_TEXT, 15, 0, 0, false, false, false, false, 0},
            {IdEditFolder, L"EditFolder", TKind::Edit, L"", 15, 0, 0, false, false, false, false, 0},
            {IdButtonFolderOK, L"ButtonFolderOK", TKind::Button, L"OK", 15, 0, 32, false, true, false, true, 0},
            {IdButtonFolderCancel, L"ButtonFolderCancel", TKind::Button, L"Cancel", 15, 0, 32, false, true, false, false, 0},
        }};
    return Layout;
}
// clang-format on

class TFolderPromptForm final : public CorvelWindowKit::TTableWindow {
public:
    TFolderPromptForm() : TTableWindow(FolderPromptLayout()) {}
    std::optional<std::wstring> Answer;

protected:
    void OnCommand(int Id) override
    {
        if (Id == IdButtonFolderOK) {
            const HWND Field = Control(IdEditFolder);
            // The text is tested for blanks but not trimmed: a typed " D:\Temp" is handed on with
            // its leading space.
            const std::wstring Text = CorvelUtils::WindowText(Field);
            // An empty field is no answer: the person is still asked.
            if (Text.find_first_not_of(L" \t") == std::wstring::npos) {
                SetFocus(Field);
                return;
            }
            Answer = Text;
            EndModal();
        } else if (Id == IdButtonFolderCancel || Id == IDCANCEL) {
            // Answer stays empty here, which the caller reads as cancelled.
            EndModal();
        }
    }
};

} // namespace

std::optional<std::wstring> AskForFolder()
{
    TFolderPromptForm Form;
    Form.Create(nullptr);
    ShowWindow(Form.Handle(), SW_SHOW);
    SetForegroundWindow(Form.Handle());
    SetFocus(Form.Control(IdEditFolder));
    Form.RunModal();
    // Copied while Form is still in scope, before its window is destroyed.
    std::optional<std::wstring> Answer = Form.Answer;
    DestroyWindow(Form.Handle());
    return Answer;
}

} // namespace CorvelInstaller
