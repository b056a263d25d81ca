/*
 * Holds the starter's configuration in memory between one read and one write of its ini file.
 * Start-up derives the path from the executable's name, decodes and parses the file, and fills
 * AppConfig; shut-down saves AppConfig through the same parsed ini and then clears both. ConfigIni
 * carries the path, the encoding and the permission to write from one end to the other, so
 * start-up must run before LoadAppConfig.
 */
#include "CorvelStarter_Config.h"

#include "ExeLookup_win.h"
#include "Files_win.h"
#include "Processes_win.h"
#include "Text_win.h"
#include "ProductSettings.h"
#include "TextConv.h"

#include <windows.h>
#include <shlobj.h>

#include <memory>
#include <vector>

namespace CorvelStarter {

TAppConfig AppConfig;

namespace {

struct TConfigIni {
    std::wstring Path;
    TIniFile Ini;
    // Written back in the encoding it was read in.
    CorvelUtils::TTextEncoding Encoding = CorvelUtils::TTextEncoding::Utf8;
    // An existing file that could not be read, or not read as text, is not overwritten at the end.
    bool MayWrite = true;
};
// Null before start-up and after shut-down; SaveAppConfig then does nothing.
std::unique_ptr<TConfigIni> ConfigIni;

bool ReadWholeFile(const std::wstring& Path, std::string& Bytes, bool& Missing)
{
    const CorvelUtils::TFileHandle F(CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!F) {
        const DWORD Code = GetLastError();
        // Tells a first run, where the file or its folder is not there yet, from a file that
        // exists but will not open: only the first may be written later.
        Missing = Code == ERROR_FILE_NOT_FOUND || Code == ERROR_PATH_NOT_FOUND;
        return false;
    }
    char Buffer[16384];
    DWORD Got = 0;
    bool Ok = true;
    // A successful read of 0 bytes is the end of the file. A failed read returns false with
    // Missing untouched, so the caller takes the file as existing but unreadable.
    while ((Ok = ReadFile(F.Get(), Buffer, sizeof Buffer, &Got, nullptr) != FALSE) && Got > 0)
        Bytes.append(Buffer, Got);
    return Ok;
}

// Writes the file whole: to a temporary file first, then in place of the old one, so an
// interrupted write never leaves half a configuration.
DWORD WriteWholeFile(const std::wstring& Path, const std::string& Bytes)
{
    const std::wstring Temporary = Path + L".new";
    CorvelUtils::TFileHandle F(
        CreateFileW(Temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!F)
        return GetLastError();
    DWORD Written = 0;
    const BOOL Ok = WriteFile(F.Get(), Bytes.data(), static_cast<DWORD>(Bytes.size()), &Written, nullptr);
    const DWORD WriteError = Ok ? 0 : GetLastError();
    F.Reset(); // closed before it takes the old file's place
    // A short write counts as a failure even when WriteFile reports success; ERROR_WRITE_FAULT
    // then stands in, because a returned 0 would mean saved.
    if (!Ok || Written != Bytes.size()) {
        DeleteFileW(Temporary.c_str());
        return WriteError ? WriteError : ERROR_WRITE_FAULT;
    }
    if (!MoveFileExW(Temporary.c_str(), Path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD Code = GetLastError();
        DeleteFileW(Temporary.c_str());
        return Code;
    }
    return 0;
}

} // namespace

void ConfigModuleStartUp()
{
    const std::wstring Exe = CorvelUtils::OwnExecutablePath();
    const std::wstring ExeFolder = Exe.substr(0, Exe.find_last_of(L'\\') + 1);
    std::wstring AppName = Exe.substr(Exe.find_last_of(L'\\') + 1);
    // A dot in first place is no extension; cutting there would leave an empty name.
    if (const auto Dot = AppName.find_last_of(L'.'); Dot != std::wstring::npos && Dot > 0)
        AppName.resize(Dot);

    ConfigIni = std::make_unique<TConfigIni>();
    ConfigIni->Path = ConfigFolderFor(CorvelUtils::LocalAppDataFolder(), ExeFolder, AppName) + CONFIG_FILE_NAME;
    std::string Bytes;
    bool Missing = false;
    if (ReadWholeFile(ConfigIni->Path, Bytes, Missing)) {
        if (const auto Text = CorvelUtils::DecodeTextFile(Bytes, CorvelUtils::SystemAnsiCodePage())) {
            ConfigIni->Ini = TIniFile::Parse(Text->Utf8);
            ConfigIni->Encoding = Text->Encoding;
        } else {
            ConfigIni->MayWrite = false;
        }
    } else if (!Missing) {
        // A missing file gets past this with MayWrite still true and an empty ini, so the defaults
        // load and the save creates the file.
        ConfigIni->MayWrite = false;
    }
    LoadAppConfig();
}

void LoadAppConfig()
{
    LoadAppConfigFrom(ConfigIni->Ini, AppConfig, [](std::wstring& Target, const std::wstring& Default) {
        CorvelUtils::EnsureExePath(Target, Default);
    });
}

void SaveAppConfig()
{
    if (!ConfigIni || !ConfigIni->MayWrite)
        return;
    SaveAppConfigTo(ConfigIni->Ini, AppConfig);
    const std::wstring& Path = ConfigIni->Path;
    const std::wstring Folder = Path.substr(0, Path.find_last_of(L'\\'));
    // On a first run the folder may not exist yet, and the temporary file is created inside it.
    DWORD Code = CorvelUtils::ForceDirectories(Folder) ? 0 : GetLastError();
    if (Code == 0)
        Code = WriteWholeFile(Path, CorvelUtils::EncodeTextFile(ConfigIni->Ini.Serialize(), ConfigIni->Encoding,
                                                                CorvelUtils::SystemAnsiCodePage()));
    if (Code != 0) {
        const std::wstring Text = L"Corvel Starter could not save its settings to \"" + Path + L"\" (" +
                                  CorvelUtils::DescribeWin32Error(Code) + L").";
        MessageBoxW(nullptr, Text.c_str(), L"" CORVEL_STARTER_TITLE, MB_OK | MB_ICONWARNING);
    }
}

void ConfigModuleShutDown()
{
    static bool Done = false;
    if (Done)
        return;
    // Set before saving: the warning box in SaveAppConfig dispatches messages, and a second call
    // arriving through them must not save again.
    Done = true;
    SaveAppConfig();
    ConfigIni.reset();
    AppConfig = {};
}

} // namespace CorvelStarter
