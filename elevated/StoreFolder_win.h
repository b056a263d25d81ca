#pragma once
// The appliance store's folder below Program Files, as the elevated programs change it: made
// ready for a new copy by the installation, removed by the removal. Its record in the registry
// goes first both times (ApplianceStore_win), so a copy half made or half removed is never taken
// for the one recorded. Each failure is said in the log with its call and code.
#include "CorvelStrings.h"

#include <string>

namespace CorvelInstaller {

// The record forgotten, the folder and its parent made (they take Program Files' access list:
// every user reads, administrators write), an earlier copy removed. Folder ends with a delimiter.
bool PrepareApplianceStore(const std::wstring& Folder, CorvelUtils::TStrings& Log);
// The record and everything below Corvel's key removed, then the stored copy and the folder, each
// opened as itself and only where administrators alone may change the folder. True when the
// folder is gone.
bool RemoveApplianceStore(const std::wstring& Folder, CorvelUtils::TStrings& Log);

} // namespace CorvelInstaller
