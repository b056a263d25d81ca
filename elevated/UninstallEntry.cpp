#include "UninstallEntry.h"

#include "ProductFacts.h"
#include "ProductSettings.h"
#include "TextConv.h"

#include <algorithm>
#include <ctime>

namespace CorvelInstaller {

using namespace CorvelFacts;

std::vector<TEntryValue> UninstallEntryValues(const std::wstring& CorvelFolder, const std::wstring& Version,
                                              std::uint64_t KeptBytes, const std::wstring& InstallDate)
{
    const std::wstring Program = L"\"" + CorvelFolder + UNINSTALLER.FileName + L"\"";
    const auto KiB = static_cast<std::uint32_t>(std::min<std::uint64_t>((KeptBytes + 1023) / 1024, 0xFFFFFFFFu));
    return {
        {L"DisplayName", false, DISPLAY_NAME, 0},
        {L"DisplayVersion", false, Version, 0},
        {L"Publisher", false, PUBLISHER, 0},
        {L"DisplayIcon", false, CorvelFolder + UNINSTALLER.FileName + L",0", 0},
        {L"InstallLocation", false, CorvelFolder, 0},
        {L"UninstallString", false, Program + L" /uninstall", 0},
        {L"QuietUninstallString", false, Program + L" /uninstall /quiet", 0},
        {L"EstimatedSize", true, L"", KiB},
        {L"NoModify", true, L"", 1},
        {L"NoRepair", true, L"", 1},
        {L"InstallDate", false, InstallDate, 0},
        // Settings' "Support info" and the address Control Panel links: where users ask for help.
        {L"HelpLink", false, CORVEL_SUPPORT_FORUM_URL, 0},
        {L"URLInfoAbout", false, CORVEL_SUPPORT_FORUM_URL, 0},
    };
}

std::wstring InstallDateToday()
{
    const std::time_t Now = std::time(nullptr);
    const std::tm* Local = std::localtime(&Now);
    if (!Local)
        return L"";
    return CorvelUtils::DecimalText(Local->tm_year + 1900, 4) + CorvelUtils::DecimalText(Local->tm_mon + 1, 2) +
           CorvelUtils::DecimalText(Local->tm_mday, 2);
}

} // namespace CorvelInstaller
