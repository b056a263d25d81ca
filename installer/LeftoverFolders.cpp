#include "LeftoverFolders.h"

#include "ProductFacts.h"

#include <cstdint>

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
    // nothing of anyone else's.
    if (std::wstring Why = UnsafeBecause({Candidate.Security}, Own); !Why.empty())
        return Why;
    // Stricter than a parent's rule: the access list a run sets lets nobody else add or change
    // anything inside, now or in what is made there later.
    constexpr std::uint32_t WRITING_RIGHTS = REPLACING_RIGHTS | 0x2 /* add a file, write */ |
                                             0x4 /* add a folder, append */ | 0x10 /* extended attributes */ |
                                             0x100 /* attributes */ | 0x40000000 /* generic write */;
    for (const auto& Entry : Candidate.Security.Entries)
        if (Entry.Allows && (Entry.Mask & WRITING_RIGHTS) && !IsTrustedSid(Entry.Sid, Own))
            return L"accounts that are not administrators may add to it";
    return L"";
}

} // namespace CorvelInstaller
