// Stands in for the two vendor installers the Corvel installer runs, in builds and tests
// without the real ones. Built twice:
//   as the VC++ runtime installer:  accepts "/install /quiet /norestart"; exits with the code
//                                   in its VCREDIST_EXIT setting (0 when unset)
//   as the VirtualBox installer:    accepts "--silent --ignore-reboot"; puts the VBoxManage and
//                                   VirtualBox-manager stand-ins it carries into
//                                   C:\Program Files\Oracle\VirtualBox\; exits with the code in
//                                   its VBOX_EXIT setting (0 when unset; then nothing is put)
// Other switches are refused with exit code 87, as a real installer would refuse them. Each call
// journals its arguments, then its TEMP, TMP, current folder and PATH.
#include "RcData_win.h"
#include "StandinJournal.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

namespace {

DWORD ExitCodeFrom(const wchar_t* Setting)
{
    const std::wstring Value = StandinSetting(Setting);
    return Value.empty() ? 0 : static_cast<DWORD>(_wtoi64(Value.c_str()));
}

#ifdef CORVEL_VBOX_INSTALLER_STANDIN
bool WriteResource(const wchar_t* Name, const std::wstring& Path)
{
    const auto Data = CorvelUtils::RcData(Name);
    if (!Data)
        return false;
    const HANDLE F =
        CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (F == INVALID_HANDLE_VALUE)
        return false;
    DWORD Written = 0;
    const BOOL Ok = WriteFile(F, Data->data(), static_cast<DWORD>(Data->size()), &Written, nullptr);
    CloseHandle(F);
    return Ok && Written == Data->size();
}
#endif

} // namespace

int wmain()
{
    const std::wstring Args = OwnCommandLineArguments();
#ifdef CORVEL_VBOX_INSTALLER_STANDIN
    const wchar_t* const Tool = L"vbox-installer";
    const std::wstring Expected = L"--silent --ignore-reboot";
    const DWORD Code = ExitCodeFrom(L"VBOX_EXIT");
#else
    const wchar_t* const Tool = L"vcredist";
    const std::wstring Expected = L"/install /quiet /norestart";
    const DWORD Code = ExitCodeFrom(L"VCREDIST_EXIT");
#endif
    JournalAppend(Tool, L"args " + Args);
    // Where it runs, for tests of what the installer lets its children see.
    auto Variable = [](const wchar_t* Name) {
        wchar_t Value[4096] = {};
        const DWORD N = GetEnvironmentVariableW(Name, Value, 4096);
        return N < 4096 ? std::wstring(Value, N) : std::wstring();
    };
    wchar_t Here[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, Here);
    JournalAppend(Tool, L"place temp=" + Variable(L"TEMP") + L"|tmp=" + Variable(L"TMP") + L"|cwd=" + Here + L"|path=" +
                            Variable(L"PATH"));
    JournalAppend(Tool, L"account userprofile=" + Variable(L"USERPROFILE") + L"|appdata=" + Variable(L"APPDATA") +
                            L"|localappdata=" + Variable(L"LOCALAPPDATA") + L"|allusersprofile=" +
                            Variable(L"ALLUSERSPROFILE"));
    if (Args != Expected) {
        std::fwprintf(stderr, L"%ls stand-in: expected the switches \"%ls\"\n", Tool, Expected.c_str());
        JournalAppend(Tool, L"refused");
        return 87;
    }
#ifdef CORVEL_VBOX_INSTALLER_STANDIN
    if (Code == 0) {
        PWSTR ProgramFiles = nullptr;
        SHGetKnownFolderPath(FOLDERID_ProgramFilesX64, 0, nullptr, &ProgramFiles);
        const std::wstring Oracle = std::wstring(ProgramFiles ? ProgramFiles : L"C:\\Program Files") + L"\\Oracle";
        CoTaskMemFree(ProgramFiles);
        const std::wstring Folder = Oracle + L"\\VirtualBox\\";
        CreateDirectoryW(Oracle.c_str(), nullptr);
        CreateDirectoryW(Folder.c_str(), nullptr);
        if (!WriteResource(L"VBOXMANAGE", Folder + L"VBoxManage.exe") ||
            !WriteResource(L"VIRTUALBOX", Folder + L"VirtualBox.exe")) {
            std::fwprintf(stderr, L"vbox-installer stand-in: could not install into %ls\n", Folder.c_str());
            JournalAppend(Tool, L"failed to install");
            return 1603;
        }
        // Where the real installer records its folder, in the 64-bit view.
        HKEY Key = nullptr;
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Oracle\\VirtualBox", 0, nullptr, 0,
                            KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &Key, nullptr) == ERROR_SUCCESS) {
            RegSetValueExW(Key, L"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(Folder.c_str()),
                           static_cast<DWORD>((Folder.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(Key);
        }
        std::wprintf(L"VirtualBox stand-ins installed into %ls\n", Folder.c_str());
        JournalAppend(Tool, L"installed " + Folder);
    }
#else
    std::wprintf(L"VC++ runtime stand-in: nothing to install (exit code %lu)\n", Code);
#endif
    JournalAppend(Tool, L"exit " + std::to_wstring(Code));
    return static_cast<int>(Code);
}
