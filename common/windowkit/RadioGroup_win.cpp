/*
 * Treats radio buttons as a group through their window handles alone: moving the choice sends a
 * click, and the tab stop is moved in answer to that click's notification.
 */
#include "RadioGroup_win.h"

#include <algorithm>

namespace CorvelWindowKit {

bool IsRadioButton(HWND Control)
{
    wchar_t Class[16] = {};
    GetClassNameW(Control, Class, 16);
    return lstrcmpiW(Class, L"Button") == 0 &&
           (GetWindowLongPtrW(Control, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON;
}

void MoveRadioSelection(const std::vector<HWND>& Group, HWND From, int Direction)
{
    const auto It = std::find(Group.begin(), Group.end(), From);
    if (It == Group.end())
        return;
    const int Count = static_cast<int>(Group.size());
    // Adding Count before the second remainder keeps the index from going negative: from 0 by -1
    // among three gives (-1 + 3) % 3 = 2.
    const int Next = ((static_cast<int>(It - Group.begin()) + Direction) % Count + Count) % Count;
    const HWND Target = Group[static_cast<std::size_t>(Next)];
    SetFocus(Target);
    SendMessageW(Target, BM_CLICK, 0, 0);
}

void KeepChosenRadioAsTabStop(HWND Button)
{
    if (!IsRadioButton(Button))
        return;
    // Siblings of other groups are walked too; the chosen button of each keeps its tab stop.
    for (HWND Sibling = GetWindow(Button, GW_HWNDFIRST); Sibling; Sibling = GetWindow(Sibling, GW_HWNDNEXT)) {
        if (!IsRadioButton(Sibling))
            continue;
        const LONG_PTR Style = GetWindowLongPtrW(Sibling, GWL_STYLE);
        const bool Chosen = SendMessageW(Sibling, BM_GETCHECK, 0, 0) == BST_CHECKED;
        SetWindowLongPtrW(Sibling, GWL_STYLE, Chosen ? (Style | WS_TABSTOP) : (Style & ~WS_TABSTOP));
    }
}

} // namespace CorvelWindowKit
