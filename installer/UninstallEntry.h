#pragma once
// Corvel's entry in Windows' installed apps, as an installation writes it: it names the removal
// program the installation leaves below Program Files.
#include "InstallationEngine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace CorvelInstaller {

// The entry's values. CorvelFolder ends with a delimiter and holds the removal program;
// KeptBytes is what Corvel keeps on the PC besides the starter (which has an entry of its own);
// InstallDate is the day of the installation as yyyymmdd.
std::vector<TEntryValue> UninstallEntryValues(const std::wstring& CorvelFolder, const std::wstring& Version,
                                              std::uint64_t KeptBytes, const std::wstring& InstallDate);
// Today, in the local time zone, as the entry's InstallDate wants it: yyyymmdd.
std::wstring InstallDateToday();

} // namespace CorvelInstaller
