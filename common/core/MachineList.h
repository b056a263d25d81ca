#pragma once
// What VBoxManage's machine lists ("list vms", "list runningvms") say: one machine a line,
// its quoted name first. Only a whole name counts.
#include <string>
#include <vector>

namespace CorvelUtils {

bool ListsMachine(const std::wstring& MachineList, const std::wstring& Name);
// The names of the machines a list names, in order.
std::vector<std::wstring> ListedMachines(const std::wstring& MachineList);
// Either Corvel machine (letter case counts).
bool ListsCorvelMachine(const std::wstring& MachineList);

} // namespace CorvelUtils
