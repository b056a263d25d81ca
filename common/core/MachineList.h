#pragma once
// What VBoxManage's machine lists ("list vms", "list runningvms") say: one machine a line,
// its quoted name first. Only a whole name counts.
#include <string>

namespace CorvelUtils {

bool ListsMachine(const std::wstring& MachineList, const std::wstring& Name);
// Either Corvel machine (letter case counts).
bool ListsCorvelMachine(const std::wstring& MachineList);

} // namespace CorvelUtils
