#pragma once
// The starter's configuration: the paths of the two VirtualBox programs, kept in a per-user
// "Corvel.ini" and repaired at start-up so that each names an existing program or is empty.
#include "IniFile.h"
#include "ProductFacts.h"

#include <functional>
#include <string>

namespace CorvelStarter {

using CorvelUtils::TIniFile;

struct TAppConfig {
    std::wstring VirtualBoxPath;
    std::wstring VBoxManagePath;
};

inline const std::string CONFIG_SECTION = "AppConfig";
inline const std::wstring CONFIG_FILE_NAME = L"Corvel.ini";
using CorvelFacts::DEFAULT_VBOXMANAGE_PATH;
using CorvelFacts::DEFAULT_VIRTUALBOX_PATH;

// What repairs a path: the starter's EnsureExePath.
using TEnsureExePath = std::function<void(std::wstring& TargetPath, const std::wstring& DefaultPath)>;

void LoadAppConfigFrom(const TIniFile& Ini, TAppConfig& Config, const TEnsureExePath& EnsureExePath);
void SaveAppConfigTo(TIniFile& Ini, const TAppConfig& Config);

// The configuration folder (with a trailing delimiter): AppName inside the local
// application-data folder, or the executable's own folder when the system names none.
std::wstring ConfigFolderFor(const std::wstring& LocalAppData, const std::wstring& ExeFolder,
                             const std::wstring& AppName);

} // namespace CorvelStarter
