#include "LeftoverFolders.h"

#include "ProductFacts.h"

namespace CorvelInstaller {

bool IsWorkingFolderName(const std::wstring& Name)
{
    const std::wstring Prefix = CorvelFacts::WORKING_FOLDER_PREFIX;
    if (Name.size() != Prefix.size() + 16 || Name.compare(0, Prefix.size(), Prefix) != 0)
        return false;
    for (std::size_t I = Prefix.size(); I < Name.size(); ++I)
        if (!((Name[I] >= L'0' && Name[I] <= L'9') || (Name[I] >= L'a' && Name[I] <= L'f')))
            return false;
    return true;
}

TLeftoverChoice ChooseLeftovers(const std::vector<std::wstring>& Names, const std::wstring& OwnName, std::size_t Limit)
{
    TLeftoverChoice Choice;
    for (const auto& Name : Names) {
        if (!IsWorkingFolderName(Name) || Name == OwnName)
            continue;
        if (Choice.Looked.size() < Limit)
            Choice.Looked.push_back(Name);
        else
            ++Choice.PassedOver;
    }
    return Choice;
}

std::wstring WhyLeftAlone(const TLeftoverCandidate& Candidate, const TOwnAccount& Own)
{
    if (!IsWorkingFolderName(Candidate.Name))
        return L"not named as a run names its folder";
    if (Candidate.Security.IsLink)
        return L"a link";
    if (!Candidate.IsFolder)
        return L"not a folder";
    if (Candidate.InUse)
        return L"a running program uses it";
    if (Candidate.KeptForDebug)
        return L"kept by --debug";
    // Only what administrators alone could have changed was made by a run of ours and holds
    // nothing of anyone else's; the access list a run sets lets nobody else add or change
    // anything inside, now or in what is made there later.
    if (std::wstring Why = OthersMayChange(Candidate.Security, Own); !Why.empty())
        return Why;
    return L"";
}

} // namespace CorvelInstaller
