#pragma once
// Radio buttons as a group works on Windows: the arrow keys choose the next or the previous
// one of the group, and only the chosen one is a tab stop.
#include <windows.h>

#include <vector>

namespace CorvelWindowKit {

bool IsRadioButton(HWND Control);
// Focuses and chooses the button Direction steps from From within Group, wrapping around.
void MoveRadioSelection(const std::vector<HWND>& Group, HWND From, int Direction);
// After Button was chosen: it, of its siblings, alone is a tab stop.
void KeepChosenRadioAsTabStop(HWND Button);

} // namespace CorvelWindowKit
