#pragma once
// Every VBoxManage command both programs run, built in one place: its arguments as VBoxManage
// takes them (each starting with a space, after the program), and whole command lines with the
// program's path quoted at their head.
#include <string>

namespace CorvelUtils {

std::wstring VBoxManageCommand(const std::wstring& VBoxManagePath, const std::wstring& Arguments);

inline const std::wstring LIST_VMS_ARGUMENTS = L" list vms";
inline const std::wstring LIST_RUNNING_ARGUMENTS = L" list runningvms";
std::wstring StartVmArguments(const std::wstring& Machine);
// Pulling the plug: only where the person asked for it.
std::wstring PowerOffArguments(const std::wstring& Machine);
// ApplianceFile is the appliance to import; both machines' licenses are accepted.
std::wstring ImportArguments(const std::wstring& ApplianceFile);
// Saves the machine's state and stops it; startvm resumes it where it was.
std::wstring SaveStateArguments(const std::wstring& Machine);
// Asks the guest to shut down, as its power button does; VirtualBox returns at once.
std::wstring ShutdownArguments(const std::wstring& Machine);
// The machine's settings and state, one NAME="value" line each (VMState="saved", ...).
std::wstring MachineInfoArguments(const std::wstring& Machine);
// Unregisters the machine and deletes its disks, settings and logs.
std::wstring DeleteMachineArguments(const std::wstring& Machine);

std::wstring ListVmsCommand(const std::wstring& VBoxManagePath);
std::wstring RunningVmsCommand(const std::wstring& VBoxManagePath);
// VirtualBox's version, "7.1.4r165100", never translated.
std::wstring VersionCommand(const std::wstring& VBoxManagePath);
std::wstring ImportCommand(const std::wstring& VBoxManagePath, const std::wstring& ApplianceFile);
std::wstring PowerOffCommand(const std::wstring& VBoxManagePath, const std::wstring& Machine);
std::wstring DeleteMachineCommand(const std::wstring& VBoxManagePath, const std::wstring& Machine);

} // namespace CorvelUtils
