#include "DesktopUser_win.h"
#include "SafePaths_win.h"

#include <aclapi.h>
#include <sddl.h>

namespace CorvelInstaller {

namespace {

// The account of a token, as a copy of its SID; empty when it cannot be read.
std::vector<BYTE> TokenUserSid(HANDLE Token)
{
    std::vector<BYTE> Buffer = TokenInformation(Token, TokenUser);
    if (Buffer.empty())
        return {};
    const PSID Sid = reinterpret_cast<TOKEN_USER*>(Buffer.data())->User.Sid;
    std::vector<BYTE> Copy(GetLengthSid(Sid));
    if (!CopySid(static_cast<DWORD>(Copy.size()), Copy.data(), Sid))
        return {};
    return Copy;
}

std::wstring AccountName(PSID Sid)
{
    wchar_t Name[256], Domain[256];
    DWORD NameLength = 256, DomainLength = 256;
    SID_NAME_USE Use;
    if (LookupAccountSidW(nullptr, Sid, Name, &NameLength, Domain, &DomainLength, &Use))
        return DomainLength ? std::wstring(Domain) + L"\\" + Name : std::wstring(Name);
    wchar_t* Text = nullptr;
    if (!ConvertSidToStringSidW(Sid, &Text))
        return L"the signed-in user";
    const CorvelUtils::TLocalMemory<wchar_t*> Owned(Text);
    return Text;
}

} // namespace

TDesktopUser::TDesktopUser()
{
    CorvelUtils::THandle OwnToken;
    std::vector<BYTE> OwnSid;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, OwnToken.Put()))
        OwnSid = TokenUserSid(OwnToken.Get());
    Found.RunsAsSystem = !OwnSid.empty() && IsWellKnownSid(OwnSid.data(), WinLocalSystemSid);
    DWORD Session = 0;
    Found.InSessionZero = ProcessIdToSessionId(GetCurrentProcessId(), &Session) && Session == 0;

    // The desktop's shell runs with the signed-in user's own, unelevated token.
    DWORD ShellProcessId = 0;
    const HWND Shell = GetShellWindow();
    if (!Shell || !GetWindowThreadProcessId(Shell, &ShellProcessId) || ShellProcessId == 0 ||
        ShellProcessId == GetCurrentProcessId())
        return;
    const CorvelUtils::THandle ShellProcess(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ShellProcessId));
    CorvelUtils::THandle ShellToken;
    if (!ShellProcess || !OpenProcessToken(ShellProcess.Get(), TOKEN_DUPLICATE | TOKEN_QUERY, ShellToken.Put()) ||
        !DuplicateTokenEx(ShellToken.Get(),
                          TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT |
                              TOKEN_ADJUST_SESSIONID,
                          nullptr, SecurityImpersonation, TokenPrimary, UserToken.Put()))
        return;
    UserSid = TokenUserSid(UserToken.Get());
    if (UserSid.empty()) {
        UserToken.Reset();
        return;
    }
    TShellToken Facts;
    TOKEN_ELEVATION_TYPE Elevation = TokenElevationTypeDefault;
    DWORD ShellSession = 0, Size = 0;
    Facts.Elevated = GetTokenInformation(UserToken.Get(), TokenElevationType, &Elevation, sizeof Elevation, &Size) &&
                     Elevation == TokenElevationTypeFull;
    Facts.ServiceAccount = IsWellKnownSid(UserSid.data(), WinLocalSystemSid) ||
                           IsWellKnownSid(UserSid.data(), WinLocalServiceSid) ||
                           IsWellKnownSid(UserSid.data(), WinNetworkServiceSid);
    Facts.OtherSession =
        !GetTokenInformation(UserToken.Get(), TokenSessionId, &ShellSession, sizeof ShellSession, &Size) ||
        ShellSession != Session;
    if (const std::wstring Refused = ShellTokenRefusal(Facts); !Refused.empty()) {
        Found.ShellRefused = Refused;
        UserToken.Reset();
        UserSid.clear();
        return;
    }
    Found.ShellFound = true;
    Found.SameAccount = !OwnSid.empty() && EqualSid(OwnSid.data(), UserSid.data());
    Found.UserName = AccountName(UserSid.data());
}

bool TDesktopUser::LetRead(const std::wstring& FileName) const
{
    if (UserSid.empty())
        return false;
    PACL Current = nullptr;
    PSECURITY_DESCRIPTOR Descriptor = nullptr;
    if (GetNamedSecurityInfoW(FileName.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &Current,
                              nullptr, &Descriptor) != ERROR_SUCCESS)
        return false;
    const CorvelUtils::TLocalMemory<PSECURITY_DESCRIPTOR> OwnedDescriptor(Descriptor);
    EXPLICIT_ACCESSW Entry{};
    Entry.grfAccessPermissions = GENERIC_READ;
    Entry.grfAccessMode = GRANT_ACCESS;
    Entry.grfInheritance = NO_INHERITANCE;
    Entry.Trustee.TrusteeForm = TRUSTEE_IS_SID;
    Entry.Trustee.TrusteeType = TRUSTEE_IS_USER;
    Entry.Trustee.ptstrName = reinterpret_cast<LPWSTR>(const_cast<BYTE*>(UserSid.data()));
    PACL Updated = nullptr;
    if (SetEntriesInAclW(1, &Entry, Current, &Updated) != ERROR_SUCCESS)
        return false;
    const CorvelUtils::TLocalMemory<PACL> OwnedAcl(Updated);
    // Only this file: the working folder keeps its protected list, and Windows lets every user
    // pass through folders they may not list.
    std::wstring Name = FileName;
    return SetNamedSecurityInfoW(Name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, Updated,
                                 nullptr) == ERROR_SUCCESS;
}

} // namespace CorvelInstaller
