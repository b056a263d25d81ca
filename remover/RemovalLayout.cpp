// The removal window's table: what goes, what stays, the box for the machines, Remove and Cancel.
#include "RemovalLayout.h"

namespace CorvelInstaller {

using CorvelWindowKit::TKind;

// clang-format off
const CorvelWindowKit::TWindowLayout& RemovalFormLayout()
{
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // the form that hands it to its base class. The box starts with the caption for an unknown
    // size; TRemovalForm::FormCreate sets it again once it has looked for the machines' folders.
    static const CorvelWindowKit::TWindowLayout Layout{
        {L"TRemovalForm", L"Remove Corvel", 560, 330, L"MAINICON"}, false, 200, 220, {15, 10, 0},
        {
            {IdLabelRemoval, L"LabelRemoval", TKind::BoldLabel, L"Remove Corvel from this PC", 15, 0, 0, false, false, false, false, 0},
            {IdLabelRemovalWhat, L"LabelRemovalWhat", TKind::Label, REMOVAL_WHAT_TEXT, 15, 0, 0, false, false, false, false, 0},
            {IdCheckBoxDeleteMachines, L"CheckBoxDeleteMachines", TKind::CheckBox, DeleteMachinesCaption(L""), 15, 0, 0, false, false, false, false, 0},
            {IdProgressRemoval, L"ProgressRemoval", TKind::ProgressBar, L"", 15, 0, 22, false, false, false, false, 0, IdLabelRemoval},
            {IdLabelRemovalStatus, L"LabelRemovalStatus", TKind::Label, L"", 15, 0, 48, false, false, false, false, 0},
            {IdButtonRemove, L"ButtonRemove", TKind::Button, L"&Remove", 15, 0, 32, false, true, false, true, 0},
            {IdButtonRemovalCancel, L"ButtonRemovalCancel", TKind::Button, L"Cancel", 15, 0, 32, false, true, false, false, 0},
        }};
    return Layout;
}
// clang-format on

std::wstring DeleteMachinesCaption(const std::wstring& Size)
{
    // The conditional needs its own parentheses, as + binds tighter than ?:. With "12.5 GB" the
    // caption ends in "disks (12.5 GB)"; an empty Size drops the space and the brackets too.
    return L"Also &delete Corvel's virtual machines and their disks" + (Size.empty() ? L"" : L" (" + Size + L")");
}

} // namespace CorvelInstaller
