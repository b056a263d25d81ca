#pragma once
// The window that removes Corvel, as a table: what goes, what stays, the box for the machines,
// Remove and Cancel.
#include "ControlTable.h"

#include <string>

namespace CorvelInstaller {

enum TRemovalControlId : int {
    IdLabelRemoval = 1000,
    IdLabelRemovalWhat,
    IdCheckBoxDeleteMachines,
    IdProgressRemoval,
    IdLabelRemovalStatus,
    IdButtonRemove,
    IdButtonRemovalCancel,
};

const CorvelWindowKit::TWindowLayout& RemovalFormLayout();
inline const std::wstring REMOVAL_WHAT_TEXT =
    L"Corvel Starter, the appliance kept on this PC and Corvel's entry in the installed apps will be removed.\r\n\r\n"
    L"VirtualBox and the Microsoft Visual C++ runtime stay installed: other programs may use them. Corvel's "
    L"virtual machines stay unless you tick the box below.";
// The box's caption, with the machines' size on disk ("12.5 GB"), or without when unknown.
std::wstring DeleteMachinesCaption(const std::wstring& Size);

} // namespace CorvelInstaller
