#include "MachineList.h"

#include "ProductFacts.h"
#include "TextConv.h"

#include <string_view>

namespace CorvelUtils {

bool ListsMachine(const std::wstring& MachineList, const std::wstring& Name)
{
    // A user's "Corvel-Gateway-Xfce-backup" is not the gateway.
    const std::wstring Quoted = L"\"" + Name + L"\"";
    // The closing quote is part of the comparison, which makes a prefix test a whole-name test.
    // Whatever follows the name on the line is ignored.
    for (const auto& Line : CorvelUtils::SplitText(MachineList, L'\n'))
        if (Line.compare(0, Quoted.size(), Quoted) == 0)
            return true;
    return false;
}

std::vector<std::wstring> ListedMachines(const std::wstring& MachineList)
{
    std::vector<std::wstring> Names;
    for (const auto& Line : CorvelUtils::SplitText(MachineList, L'\n'))
        if (const auto Close = Line.find(L'"', 1); !Line.empty() && Line[0] == L'"' && Close != std::wstring::npos)
            Names.push_back(Line.substr(1, Close - 1));
    return Names;
}

bool ListsCorvelMachine(const std::wstring& MachineList)
{
    return ListsMachine(MachineList, CorvelFacts::GATEWAY_MACHINE) ||
           ListsMachine(MachineList, CorvelFacts::WORKSTATION_MACHINE);
}

} // namespace CorvelUtils
