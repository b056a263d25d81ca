#pragma once
// Corvel's entry in Windows' installed apps, as an installation writes it and the package's
// description tells the deployment tools: it names the removal program the installation leaves
// below Program Files.
#include <cstdint>
#include <string>
#include <vector>

namespace CorvelInstaller {

// One value of a registry key: a string, or a DWORD when IsNumber.
struct TEntryValue {
    std::wstring Name;
    bool IsNumber = false;
    std::wstring Text;
    std::uint32_t Number = 0;
    bool operator==(const TEntryValue&) const = default;
};

// The entry's values. CorvelFolder ends with a delimiter and holds the removal program;
// KeptBytes is what Corvel keeps on the PC besides the starter (which has an entry of its own);
// InstallDate is the day of the installation as yyyymmdd.
std::vector<TEntryValue> UninstallEntryValues(const std::wstring& CorvelFolder, const std::wstring& Version,
                                              std::uint64_t KeptBytes, const std::wstring& InstallDate);
// Today, in the local time zone, as the entry's InstallDate wants it: yyyymmdd.
std::wstring InstallDateToday();

} // namespace CorvelInstaller
