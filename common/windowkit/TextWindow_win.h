#pragma once
// A long text for the person to read (a program's options, a refusal with them): its heading
// over the text, which wraps at the window's width and scrolls, and OK. The window fits the work
// area of the monitor where the person works, however long the text and whatever the scale.
#include <string>

namespace CorvelWindowKit {

// Shows the window and returns when OK, Esc or the close box dismisses it.
void ShowTextWindow(const wchar_t* Title, const std::wstring& Heading, const std::wstring& Text);

} // namespace CorvelWindowKit
