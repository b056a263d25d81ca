/*
 * Builds the variables for a child process from the machine's values and the system's folders,
 * then flattens them into one text. ChildEnvironment layers its sources through Set, so a later
 * one replaces an earlier value of the same name in any letter case, and EnvironmentBlock writes
 * the entries in the order given.
 */
#include "ChildEnvironment.h"
#include "TextConv.h"

#include <algorithm>

namespace CorvelUtils {

namespace {

void Set(TVariables& Variables, const std::wstring& Name, const std::wstring& Value)
{
    for (auto& [N, V] : Variables)
        if (LowerCase(N) == LowerCase(Name)) {
            V = Value;
            return;
        }
    Variables.emplace_back(Name, Value);
}

// Replaces %NAME% for names in Known; anything else stays as written.
std::wstring Expand(const std::wstring& Value, const TVariables& Known)
{
    std::wstring Out;
    for (std::size_t P = 0; P < Value.size();) {
        const auto Open = Value.find(L'%', P);
        const auto Close = Open == std::wstring::npos ? std::wstring::npos : Value.find(L'%', Open + 1);
        if (Close == std::wstring::npos) {
            Out += Value.substr(P);
            break;
        }
        const std::wstring Name = LowerCase(Value.substr(Open + 1, Close - Open - 1));
        const auto It =
            std::find_if(Known.begin(), Known.end(), [&](const auto& V) { return LowerCase(V.first) == Name; });
        // An unknown name is copied without its closing '%', which may open the next reference: in
        // "50%;%windir%" the first pair encloses ";", and the search resumes at the second '%' and
        // finds windir.
        if (It == Known.end()) {
            Out += Value.substr(P, Close - P);
            P = Close;
            continue;
        }
        Out += Value.substr(P, Open - P) + It->second;
        P = Close + 1;
    }
    return Out;
}

} // namespace

TVariables ChildEnvironment(const TSystemEnvironment& System, const std::wstring& TempFolder)
{
    TVariables Known = System.Folders;
    Set(Known, L"SystemRoot", System.WindowsFolder);
    Set(Known, L"windir", System.WindowsFolder);

    TVariables Result;
    for (const auto& [Name, Value] : System.MachineVariables)
        Set(Result, Name, Expand(Value, Known));
    // Set after the machine's variables, so that the system's folders win over a machine variable
    // of the same name.
    for (const auto& [Name, Value] : Known)
        Set(Result, Name, Value);
    Set(Result, L"ComSpec", System.SystemFolder + L"\\cmd.exe");
    Set(Result, L"TEMP", TempFolder);
    Set(Result, L"TMP", TempFolder);
    std::sort(Result.begin(), Result.end(),
              [](const auto& A, const auto& B) { return LowerCase(A.first) < LowerCase(B.first); });
    return Result;
}

std::wstring EnvironmentBlock(const TVariables& Variables)
{
    std::wstring Block;
    for (const auto& [Name, Value] : Variables) {
        Block += Name + L"=" + Value;
        Block += L'\0';
    }
    Block += L'\0';
    return Block;
}

} // namespace CorvelUtils
