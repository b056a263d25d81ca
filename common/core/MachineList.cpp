#include "MachineList.h"

#include "ProductFacts.h"

#include <string_view>

namespace CorvelUtils {

bool ListsMachine(const std::wstring& MachineList, const std::wstring& Name)
{
    // A user's "Corvel-Gateway-Xfce-backup" is not the gateway.
    const std::wstring Quoted = L"\"" + Name + L"\"";
    std::size_t Start = 0;
    while (Start <= MachineList.size()) {
        std::size_t End = MachineList.find(L'\n', Start);
        if (End == std::wstring::npos)
            End = MachineList.size();
        if (std::wstring_view(MachineList.data() + Start, End - Start).substr(0, Quoted.size()) == Quoted)
            return true;
        Start = End + 1;
    }
    return false;
}

bool ListsCorvelMachine(const std::wstring& MachineList)
{
    return ListsMachine(MachineList, CorvelFacts::GATEWAY_MACHINE) ||
           ListsMachine(MachineList, CorvelFacts::WORKSTATION_MACHINE);
}

} // namespace CorvelUtils
