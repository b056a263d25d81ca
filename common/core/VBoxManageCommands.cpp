/*
 * Assembles the text of VBoxManage command lines and runs nothing itself. The argument functions
 * return a tail that begins with a space, VBoxManageCommand puts the quoted program path directly
 * in front of such a tail, and the command functions join the two for callers that want a complete
 * line. File paths are quoted here, while Machine goes in exactly as the caller passes it.
 */
#include "VBoxManageCommands.h"

#include "ProductFacts.h"

namespace CorvelUtils {

std::wstring VBoxManageCommand(const std::wstring& VBoxManagePath, const std::wstring& Arguments)
{
    // No space is added after the closing quote, so Arguments must bring its own, as " list vms"
    // does; without it the first word would run into the program's path.
    return L"\"" + VBoxManagePath + L"\"" + Arguments;
}

std::wstring StartVmArguments(const std::wstring& Machine) { return L" startvm " + Machine; }

std::wstring PowerOffArguments(const std::wstring& Machine) { return L" controlvm " + Machine + L" poweroff"; }

std::wstring SaveStateArguments(const std::wstring& Machine) { return L" controlvm " + Machine + L" savestate"; }

std::wstring MachineInfoArguments(const std::wstring& Machine)
{
    return L" showvminfo " + Machine + L" --machinereadable";
}

std::wstring ShutdownArguments(const std::wstring& Machine) { return L" controlvm " + Machine + L" acpipowerbutton"; }

std::wstring ImportArguments(const std::wstring& ApplianceFile)
{
    // Options after --vsys N apply to that virtual system alone, so systems 0 and 1 each need
    // their own --eula accept.
    return L" import \"" + ApplianceFile + L"\" --vsys 0 --eula accept --vsys 1 --eula accept";
}

std::wstring DeleteMachineArguments(const std::wstring& Machine) { return L" unregistervm " + Machine + L" --delete"; }

std::wstring ListVmsCommand(const std::wstring& VBoxManagePath)
{
    return VBoxManageCommand(VBoxManagePath, LIST_VMS_ARGUMENTS);
}

std::wstring RunningVmsCommand(const std::wstring& VBoxManagePath)
{
    return VBoxManageCommand(VBoxManagePath, LIST_RUNNING_ARGUMENTS);
}

std::wstring VersionCommand(const std::wstring& VBoxManagePath)
{
    return VBoxManageCommand(VBoxManagePath, L" --version");
}

std::wstring ImportCommand(const std::wstring& VBoxManagePath, const std::wstring& ApplianceFile)
{
    return VBoxManageCommand(VBoxManagePath, ImportArguments(ApplianceFile));
}

std::wstring PowerOffCommand(const std::wstring& VBoxManagePath, const std::wstring& Machine)
{
    return VBoxManageCommand(VBoxManagePath, PowerOffArguments(Machine));
}

std::wstring DeleteMachineCommand(const std::wstring& VBoxManagePath, const std::wstring& Machine)
{
    return VBoxManageCommand(VBoxManagePath, DeleteMachineArguments(Machine));
}

} // namespace CorvelUtils
