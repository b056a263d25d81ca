#include "WorkingFolder.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <vector>

namespace CorvelInstaller {

namespace {

bool IsLink(DWORD Attributes) { return (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

std::wstring WithoutTrailingDelimiter(std::wstring Path)
{
    while (Path.size() > 3 && (Path.back() == L'\\' || Path.back() == L'/'))
        Path.pop_back();
    return Path;
}

bool RemoveEntry(const std::wstring& Path, DWORD Attributes)
{
    if (Attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(Path.c_str(), Attributes & ~FILE_ATTRIBUTE_READONLY);
    if (Attributes & FILE_ATTRIBUTE_DIRECTORY)
        return RemoveDirectoryW(Path.c_str()) != 0; // for a link: the link only
    return DeleteFileW(Path.c_str()) != 0;
}

bool EmptyFolder(const std::wstring& Folder)
{
    WIN32_FIND_DATAW Data;
    const HANDLE Find = FindFirstFileExW((Folder + L"\\*").c_str(), FindExInfoBasic, &Data, FindExSearchNameMatch,
                                         nullptr, 0);
    if (Find == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    bool Ok = true;
    do {
        const std::wstring Name = Data.cFileName;
        if (Name == L"." || Name == L"..")
            continue;
        const std::wstring Path = Folder + L"\\" + Name;
        if ((Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(Data.dwFileAttributes))
            Ok = EmptyFolder(Path) && RemoveEntry(Path, Data.dwFileAttributes);
        else
            Ok = RemoveEntry(Path, Data.dwFileAttributes);
    } while (Ok && FindNextFileW(Find, &Data));
    FindClose(Find);
    return Ok;
}

} // namespace

bool DeleteDirectory(const std::wstring& Folder, bool RemoveFolder)
{
    const std::wstring Path = WithoutTrailingDelimiter(Folder);
    const DWORD Attributes = GetFileAttributesW(Path.c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (IsLink(Attributes))
        return RemoveEntry(Path, Attributes);
    if (!EmptyFolder(Path))
        return false;
    return !RemoveFolder || RemoveEntry(Path, Attributes);
}

bool ProtectFolder(const std::wstring& Folder)
{
    HANDLE Token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &Token))
        return false;
    DWORD Needed = 0;
    GetTokenInformation(Token, TokenUser, nullptr, 0, &Needed);
    std::vector<BYTE> Buffer(Needed);
    const bool GotUser = Needed > 0 && GetTokenInformation(Token, TokenUser, Buffer.data(), Needed, &Needed);
    CloseHandle(Token);
    if (!GotUser)
        return false;
    LPWSTR UserSid = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(Buffer.data())->User.Sid, &UserSid))
        return false;
    // Protected (P), auto-inherited (AI); folders and files below inherit (OICI).
    // 0x1200A9 is FILE_GENERIC_READ | FILE_GENERIC_EXECUTE.
    const std::wstring Sddl = std::wstring(L"D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;") + UserSid + L")";
    LocalFree(UserSid);
    PSECURITY_DESCRIPTOR Descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Sddl.c_str(), SDDL_REVISION_1, &Descriptor, nullptr))
        return false;
    BOOL Present = FALSE, Defaulted = FALSE;
    PACL Dacl = nullptr;
    GetSecurityDescriptorDacl(Descriptor, &Present, &Dacl, &Defaulted);
    std::wstring Path = WithoutTrailingDelimiter(Folder);
    const DWORD Result = SetNamedSecurityInfoW(Path.data(), SE_FILE_OBJECT,
                                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                               nullptr, nullptr, Dacl, nullptr);
    LocalFree(Descriptor);
    return Result == ERROR_SUCCESS;
}

} // namespace CorvelInstaller
