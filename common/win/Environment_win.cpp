// What the system says about its own environment: its folders and the machine's variables,
// for the environment that the elevated installer gives its children.
#include "Environment_win.h"
#include "SystemDll_win.h"
#include "Win32Handle_win.h"

#include <windows.h>
#include <shlobj.h>

namespace CorvelUtils {

namespace {

// Token: whose folder, for the folders of an account; null for the machine's.
std::wstring KnownFolder(REFKNOWNFOLDERID Id, HANDLE Token = nullptr)
{
    // Owns the string the shell allocates and frees it on each way out.
    TCoTaskMemory<PWSTR> Path;
    if (FAILED(SHGetKnownFolderPath(Id, 0, Token, Path.Put())) || !Path)
        return L"";
    return Path.Get();
}

// Reads the variables as the registry stores them: a REG_EXPAND_SZ value keeps its %Name% parts
// unexpanded. When the key cannot be opened the list is empty.
TVariables MachineVariables()
{
    TVariables Variables;
    TRegistryKey Key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", 0,
                      KEY_QUERY_VALUE | KEY_WOW64_64KEY, Key.Put()) != ERROR_SUCCESS)
        return Variables;
    // Each index is asked twice, first for type and size, then for the data. Values that are not
    // text, or whose name does not fit in the buffer, are skipped.
    for (DWORD Index = 0;; ++Index) {
        wchar_t Name[256];
        DWORD NameLength = 256, Type = 0, Size = 0;
        const LONG Result = RegEnumValueW(Key.Get(), Index, Name, &NameLength, nullptr, &Type, nullptr, &Size);
        if (Result == ERROR_NO_MORE_ITEMS)
            break;
        if (Result != ERROR_SUCCESS || (Type != REG_SZ && Type != REG_EXPAND_SZ))
            continue;
        // Registry text need not end with a null, so there is room for one more character.
        // "C:\Temp" stored with its null has 16 bytes, which gives 16 / 2 + 1 = 9 characters.
        std::wstring Value(Size / sizeof(wchar_t) + 1, L'\0');
        DWORD Bytes = static_cast<DWORD>(Value.size() * sizeof(wchar_t));
        // The first call replaced this with the length of the name found, 4 for "Path", which
        // would leave no room for the null the second time.
        NameLength = 256;
        // A value that outgrew the buffer between the two calls fails here and is left out.
        if (RegEnumValueW(Key.Get(), Index, Name, &NameLength, nullptr, &Type, reinterpret_cast<BYTE*>(Value.data()),
                          &Bytes) != ERROR_SUCCESS)
            continue;
        // Cuts at the first null, looking no further than the bytes actually received.
        Value.resize(wcsnlen(Value.c_str(), Bytes / sizeof(wchar_t)));
        Variables.emplace_back(std::wstring(Name, NameLength), Value);
    }
    return Variables;
}

} // namespace

// Gathers everything from the system itself, never from this process's environment variables. A
// folder the system cannot name is left out rather than set to an empty value.
TSystemEnvironment SystemEnvironment()
{
    TSystemEnvironment System;
    wchar_t Buffer[MAX_PATH] = {};
    UINT Length = GetSystemWindowsDirectoryW(Buffer, MAX_PATH);
    // A result of MAX_PATH or more is the size the call would have needed, with no usable path in
    // Buffer, so the usual folder is taken instead.
    System.WindowsFolder = Length > 0 && Length < MAX_PATH ? std::wstring(Buffer, Length) : L"C:\\Windows";
    Length = GetSystemDirectoryW(Buffer, MAX_PATH);
    System.SystemFolder =
        Length > 0 && Length < MAX_PATH ? std::wstring(Buffer, Length) : System.WindowsFolder + L"\\System32";
    System.MachineVariables = MachineVariables();
    auto Add = [&](const wchar_t* Name, const std::wstring& Value) {
        if (!Value.empty())
            System.Folders.emplace_back(Name, Value);
    };
    // The first two characters are the drive: "C:\Windows" gives "C:".
    Add(L"SystemDrive", System.WindowsFolder.substr(0, 2));
    Add(L"ProgramFiles", KnownFolder(FOLDERID_ProgramFiles));
    Add(L"ProgramW6432", KnownFolder(FOLDERID_ProgramFiles));
    Add(L"ProgramFiles(x86)", KnownFolder(FOLDERID_ProgramFilesX86));
    Add(L"CommonProgramFiles", KnownFolder(FOLDERID_ProgramFilesCommon));
    Add(L"CommonProgramW6432", KnownFolder(FOLDERID_ProgramFilesCommon));
    Add(L"CommonProgramFiles(x86)", KnownFolder(FOLDERID_ProgramFilesCommonX86));
    Add(L"ProgramData", KnownFolder(FOLDERID_ProgramData));
    Add(L"ALLUSERSPROFILE", KnownFolder(FOLDERID_ProgramData));
    Add(L"PUBLIC", KnownFolder(FOLDERID_Public));
    // The account the children run as (this program's): the profile folders installers expect,
    // read from the account's profile through its token, so that they follow no variable of the
    // environment this program was started with.
    THandle Token;
    // SHGetKnownFolderPath needs query and impersonate rights on a token it is given. If the token
    // cannot be opened, the three profile variables are simply missing.
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_IMPERSONATE | TOKEN_DUPLICATE, Token.Put())) {
        Add(L"USERPROFILE", KnownFolder(FOLDERID_Profile, Token.Get()));
        Add(L"APPDATA", KnownFolder(FOLDERID_RoamingAppData, Token.Get()));
        Add(L"LOCALAPPDATA", KnownFolder(FOLDERID_LocalAppData, Token.Get()));
    }
    // Goes in as the buffer's size in characters and comes back as the name's length without its
    // null.
    DWORD Size = MAX_PATH;
    if (GetComputerNameW(Buffer, &Size))
        Add(L"COMPUTERNAME", std::wstring(Buffer, Size));
    return System;
}

std::optional<std::wstring> UserEnvironmentBlock(void* Token, unsigned long& Error)
{
    using TCreate = BOOL(WINAPI*)(LPVOID*, HANDLE, BOOL);
    using TDestroy = BOOL(WINAPI*)(LPVOID);
    void* Block = nullptr;
    try {
        // Looked up once and kept for later calls. If the lookup throws, the static stays unset
        // and the next call tries again.
        static const auto Create = SystemFunction<TCreate>(L"userenv.dll", "CreateEnvironmentBlock");
        static const auto Destroy = SystemFunction<TDestroy>(L"userenv.dll", "DestroyEnvironmentBlock");
        // FALSE keeps this process's own variables out of the block, so it describes Token's user
        // alone.
        if (!Create(&Block, Token, FALSE) || !Block) {
            Error = GetLastError();
            return std::nullopt;
        }
        const auto* First = static_cast<const wchar_t*>(Block);
        const wchar_t* End = First;
        // Steps from entry to entry until one is empty. In "A=1", null, "B=2", null, null, End
        // moves to 4, then to 8, and stops on the last null.
        while (*End)
            End += wcslen(End) + 1;
        // End + 1 takes that last null along; for the example above the copy has 9 characters. The
        // copy must be made before Destroy frees the block.
        std::wstring Copy(First, End + 1);
        Destroy(Block);
        return Copy;
    } catch (const std::exception&) {
        // The exception carries no Win32 code, so the caller gets this one in its place.
        Error = ERROR_PROC_NOT_FOUND;
        return std::nullopt;
    }
}

} // namespace CorvelUtils
