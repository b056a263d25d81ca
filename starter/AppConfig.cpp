/*
 * Carries the two program paths between the ini's UTF-8 text and the wide strings in TAppConfig,
 * and works out the folder for the file. Loading repairs the paths in Config but not in Ini; only
 * a later save puts the repaired ones there.
 */
#include "AppConfig.h"
#include "PathText.h"

#include "TextConv.h"

namespace CorvelStarter {

using CorvelUtils::Utf8ToWide;
using CorvelUtils::WideToUtf8;

void LoadAppConfigFrom(const TIniFile& Ini, TAppConfig& Config, const TEnsureExePath& EnsureExePath)
{
    Config.VirtualBoxPath =
        Utf8ToWide(Ini.ReadString(CONFIG_SECTION, "VirtualBoxPath", WideToUtf8(DEFAULT_VIRTUALBOX_PATH)));
    Config.VBoxManagePath =
        Utf8ToWide(Ini.ReadString(CONFIG_SECTION, "VBoxManagePath", WideToUtf8(DEFAULT_VBOXMANAGE_PATH)));
    // Repaired in place, after an absent key has already taken its default.
    EnsureExePath(Config.VirtualBoxPath, DEFAULT_VIRTUALBOX_PATH);
    EnsureExePath(Config.VBoxManagePath, DEFAULT_VBOXMANAGE_PATH);
}

void SaveAppConfigTo(TIniFile& Ini, const TAppConfig& Config)
{
    Ini.WriteString(CONFIG_SECTION, "VirtualBoxPath", WideToUtf8(Config.VirtualBoxPath));
    Ini.WriteString(CONFIG_SECTION, "VBoxManagePath", WideToUtf8(Config.VBoxManagePath));
}

std::wstring ConfigFolderFor(const std::wstring& LocalAppData, const std::wstring& ExeFolder,
                             const std::wstring& AppName)
{
    using CorvelUtils::IncludeTrailingPathDelimiter;
    // AppName plays no part here: the file then lies directly beside the executable.
    if (LocalAppData.empty())
        return IncludeTrailingPathDelimiter(ExeFolder);
    return IncludeTrailingPathDelimiter(LocalAppData) + AppName + L'\\';
}

} // namespace CorvelStarter
