#pragma once
// What VBoxManage's machine lists ("list vms", "list runningvms") say: one machine a line,
// its quoted name first. Only a whole name counts.
#include <string>

namespace CorvelUtils {

bool ListsMachine(const std::wstring& MachineList, const std::wstring& Name);
// Either Corvel machine (letter case counts).
bool ListsCorvelMachine(const std::wstring& MachineList);

// The folder VirtualBox makes new machines in, from "VBoxManage list systemproperties"
// ("Default machine folder:   C:\Users\me\VirtualBox VMs"); empty when it does not say.
std::wstring DefaultMachineFolder(const std::wstring& SystemProperties);

// VBoxManage's command lines, its path quoted at the head. ApplianceFolder ends with a delimiter
// and holds corvel.ova; both machines' licenses are accepted.
std::wstring ListVmsCommand(const std::wstring& VBoxManagePath);
std::wstring SystemPropertiesCommand(const std::wstring& VBoxManagePath);
std::wstring ImportCommand(const std::wstring& VBoxManagePath, const std::wstring& ApplianceFolder);

} // namespace CorvelUtils
