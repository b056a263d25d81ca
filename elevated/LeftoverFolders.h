#pragma once
// Working folders that earlier runs left behind: a run that was killed, or a PC that lost power,
// never removed its own. The next run (of the installer or the removal program) removes those
// it is certain are Corvel's own and no running program uses; anything else stays as it is.
#include "FolderSafety.h"

#include <cstddef>
#include <string>
#include <vector>

namespace CorvelInstaller {

// What the next run learns of an entry beside its own working folder.
struct TLeftoverCandidate {
    std::wstring Name;         // the entry's name in the parent folder
    bool IsFolder = false;     // a folder, as its own handle says
    bool InUse = false;        // a running program holds it (it shares no deleting while it lives)
    bool KeptForDebug = false; // --debug kept it, and marked it so
    TFolderSecurity Security;  // its owner and access list; IsLink for a link of any kind
};

// "CorvelInstaller-" and sixteen lower-case hex digits: the name a run gives its folder.
bool IsWorkingFolderName(const std::wstring& Name);

// Anybody may make folders of a run's name in the Windows folder's Temp, as many as they like: a
// run looks at no more than this many of them.
constexpr std::size_t LEFTOVER_LOOKS = 64;
struct TLeftoverChoice {
    std::vector<std::wstring> Looked; // in the order listed
    std::size_t PassedOver = 0;       // named as a run names its folder, but past the bound
};
// Of the names the parent lists, the ones named as a run names its folder (the run's own,
// OwnName, aside), at most Limit of them.
TLeftoverChoice ChooseLeftovers(const std::vector<std::wstring>& Names, const std::wstring& OwnName,
                                std::size_t Limit = LEFTOVER_LOOKS);

// Empty when Candidate is an earlier run's working folder to remove: named as a run names it,
// a folder and no link, used by no running program, not kept by --debug, and no account but the
// administrators' (and this program's own, when the rules trust it) could have changed it.
// Otherwise why it stays.
std::wstring WhyLeftAlone(const TLeftoverCandidate& Candidate, const TOwnAccount& Own);

// The file a run puts in its folder when --debug keeps the folder.
inline constexpr wchar_t KEPT_FOR_DEBUG_MARK[] = L"kept-by-debug.txt";

} // namespace CorvelInstaller
