#pragma once
// A modal question box with a question icon and chosen buttons, and a plain information box.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace CorvelWindowKit {

enum class TDialogButton { Yes = IDYES, No = IDNO, Close = IDCLOSE, Cancel = IDCANCEL };

// Returns the button pressed, or 0 when the box was dismissed (Esc, close box). Default: the
// button Enter presses and the focus starts on (the first when none is given); a question whose
// Yes deletes or turns something off gives No.
int MessageDlg(HWND Owner, const std::wstring& Title, const std::wstring& Text,
               const std::vector<TDialogButton>& Buttons, std::optional<TDialogButton> Default = std::nullopt);

void ShowMessage(HWND Owner, const std::wstring& Title, const std::wstring& Text);

// From a thread that is not Owner's: asks the Yes/No question on Owner's thread and waits for the
// answer; true for Yes. False when Owner is gone.
bool AskYesNoFromWork(HWND Owner, const std::wstring& Title, const std::wstring& Text,
                      TDialogButton Default = TDialogButton::Yes);

} // namespace CorvelWindowKit
