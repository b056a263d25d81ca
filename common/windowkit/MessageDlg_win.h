#pragma once
// A modal question box with a question icon and chosen buttons, and a plain information box.
#include <windows.h>

#include <string>
#include <vector>

namespace CorvelWindowKit {

enum class TDialogButton { Yes = IDYES, No = IDNO, Close = IDCLOSE, Cancel = IDCANCEL };

// Returns the button pressed, or 0 when the box was dismissed (Esc, close box).
int MessageDlg(HWND Owner, const std::wstring& Title, const std::wstring& Text,
               const std::vector<TDialogButton>& Buttons);

void ShowMessage(HWND Owner, const std::wstring& Title, const std::wstring& Text);

// From a thread that is not Owner's: asks the Yes/No question on Owner's thread and waits for the
// answer; true for Yes. False when Owner is gone.
bool AskYesNoFromWork(HWND Owner, const std::wstring& Title, const std::wstring& Text);

} // namespace CorvelWindowKit
