#include "WorkingFolder.h"
#include "PathText.h"

#include "CorvelUtils.h"
#include "Win32Handle_win.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <vector>

namespace CorvelInstaller {

using CorvelUtils::DescribeWin32Failure;

namespace {

bool IsLink(DWORD Attributes) { return (Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }

std::wstring RemoveEntry(const std::wstring& Path, DWORD Attributes)
{
    if (Attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(Path.c_str(), Attributes & ~FILE_ATTRIBUTE_READONLY);
    if (Attributes & FILE_ATTRIBUTE_DIRECTORY) {
        if (!RemoveDirectoryW(Path.c_str())) // for a link: the link only
            return DescribeWin32Failure("RemoveDirectoryW", GetLastError(), L"\"" + Path + L"\" could not be removed.");
    } else if (!DeleteFileW(Path.c_str())) {
        return DescribeWin32Failure("DeleteFileW", GetLastError(), L"\"" + Path + L"\" could not be deleted.");
    }
    return L"";
}

std::wstring EmptyFolder(const std::wstring& Folder)
{
    WIN32_FIND_DATAW Data;
    const CorvelUtils::TFindHandle Find(
        FindFirstFileExW((Folder + L"\\*").c_str(), FindExInfoBasic, &Data, FindExSearchNameMatch, nullptr, 0));
    if (!Find) {
        const DWORD Code = GetLastError();
        return Code == ERROR_FILE_NOT_FOUND
                   ? L""
                   : DescribeWin32Failure("FindFirstFileExW", Code, L"\"" + Folder + L"\" could not be listed.");
    }
    std::wstring Problem;
    do {
        const std::wstring Name = Data.cFileName;
        if (Name == L"." || Name == L"..")
            continue;
        const std::wstring Path = Folder + L"\\" + Name;
        if ((Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !IsLink(Data.dwFileAttributes))
            Problem = EmptyFolder(Path);
        if (Problem.empty())
            Problem = RemoveEntry(Path, Data.dwFileAttributes);
    } while (Problem.empty() && FindNextFileW(Find.Get(), &Data));
    return Problem;
}

} // namespace

std::wstring DeleteDirectory(const std::wstring& Folder, bool RemoveFolder)
{
    const std::wstring Path = CorvelUtils::ExcludeTrailingPathDelimiter(Folder);
    const DWORD Attributes = GetFileAttributesW(Path.c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES)
        return DescribeWin32Failure("GetFileAttributesW", GetLastError(), L"\"" + Path + L"\" could not be found.");
    if (IsLink(Attributes))
        return RemoveEntry(Path, Attributes);
    std::wstring Problem = EmptyFolder(Path);
    if (Problem.empty() && RemoveFolder)
        Problem = RemoveEntry(Path, Attributes);
    return Problem;
}

std::wstring ProtectFolder(const std::wstring& Folder)
{
    const std::wstring Sentence = L"The working folder \"" + Folder + L"\" could not be protected.";
    CorvelUtils::THandle Token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, Token.Put()))
        return DescribeWin32Failure("OpenProcessToken", GetLastError(), Sentence);
    DWORD Needed = 0;
    GetTokenInformation(Token.Get(), TokenUser, nullptr, 0, &Needed);
    std::vector<BYTE> Buffer(Needed);
    if (Needed == 0 || !GetTokenInformation(Token.Get(), TokenUser, Buffer.data(), Needed, &Needed))
        return DescribeWin32Failure("GetTokenInformation", GetLastError(), Sentence);
    CorvelUtils::TLocalMemory<LPWSTR> UserSid;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(Buffer.data())->User.Sid, UserSid.Put()))
        return DescribeWin32Failure("ConvertSidToStringSidW", GetLastError(), Sentence);
    // Protected (P), auto-inherited (AI); folders and files below inherit (OICI).
    // 0x1200A9 is FILE_GENERIC_READ | FILE_GENERIC_EXECUTE.
    const std::wstring Sddl =
        std::wstring(L"D:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;") + UserSid.Get() + L")";
    CorvelUtils::TLocalMemory<PSECURITY_DESCRIPTOR> Descriptor;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(Sddl.c_str(), SDDL_REVISION_1, Descriptor.Put(), nullptr))
        return DescribeWin32Failure("ConvertStringSecurityDescriptorToSecurityDescriptorW", GetLastError(), Sentence);
    BOOL Present = FALSE, Defaulted = FALSE;
    PACL Dacl = nullptr;
    GetSecurityDescriptorDacl(Descriptor.Get(), &Present, &Dacl, &Defaulted);
    std::wstring Path = CorvelUtils::ExcludeTrailingPathDelimiter(Folder);
    const DWORD Result = SetNamedSecurityInfoW(Path.data(), SE_FILE_OBJECT,
                                               DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                               nullptr, nullptr, Dacl, nullptr);
    return Result == ERROR_SUCCESS ? L"" : DescribeWin32Failure("SetNamedSecurityInfoW", Result, Sentence);
}

} // namespace CorvelInstaller
