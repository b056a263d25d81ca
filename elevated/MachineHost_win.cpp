#include "MachineHost_win.h"

#include "AdministratorsSettings_win.h"
#include "ApplianceStore_win.h"
#include "SafePaths_win.h"
#include "StoreFolder_win.h"
#include "SystemDll_win.h"

#include "CorvelErrors.h"
#include "Environment_win.h"
#include "ExeLookup_win.h"
#include "Files_win.h"
#include "Processes_win.h"
#include "Text_win.h"
#include "ExeLookup.h"
#include "PathText.h"
#include "ProductFacts.h"
#include "TextConv.h"
#include "TextFile.h"
#include "Win32Handle_win.h"

#include <windows.h>
#include <msi.h>
#include <objbase.h>
#include <shlobj.h>

#include <utility>

namespace CorvelInstaller {

TMachineHostWin::TMachineHostWin(CorvelUtils::TStrings& StatusLog,
                                 std::function<void(int, const std::wstring&)> ShowStatus,
                                 std::function<void()> EnableCancelButton)
    : StatusLog(StatusLog), ShowStatus(std::move(ShowStatus)), EnableCancelButton(std::move(EnableCancelButton))
{
}

std::wstring TMachineHostWin::ProgramFilesFolder() { return CorvelUtils::ProgramFilesFolder(); }

std::optional<std::wstring> TMachineHostWin::VirtualBoxInstallDir()
{
    std::wstring Folder = CorvelUtils::RecordedVirtualBoxFolder();
    if (Folder.empty())
        return std::nullopt;
    return Folder;
}

std::vector<std::wstring> RelatedStarterProducts()
{
    static const auto EnumRelatedProducts =
        CorvelUtils::SystemFunction<decltype(&MsiEnumRelatedProductsW)>(L"msi.dll", "MsiEnumRelatedProductsW");
    std::vector<std::wstring> Products;
    wchar_t Product[39] = {};
    for (DWORD Index = 0; EnumRelatedProducts(CorvelFacts::STARTER_UPGRADE_CODE, 0, Index, Product) == ERROR_SUCCESS;
         ++Index)
        Products.emplace_back(Product);
    return Products;
}

std::optional<TStarterPackage> RegisteredStarterPackage()
{
    static const auto GetProductInfo =
        CorvelUtils::SystemFunction<decltype(&MsiGetProductInfoExW)>(L"msi.dll", "MsiGetProductInfoExW");
    for (const std::wstring& Product : RelatedStarterProducts()) {
        wchar_t Version[64] = {};
        DWORD Length = 64;
        // Installed for the machine, as ours is.
        if (GetProductInfo(Product.c_str(), nullptr, MSIINSTALLCONTEXT_MACHINE, INSTALLPROPERTY_VERSIONSTRING, Version,
                           &Length) == ERROR_SUCCESS)
            return TStarterPackage{Product, Version};
    }
    return std::nullopt;
}

std::optional<std::wstring> TMachineHostWin::RegisteredStarterProductCode()
{
    const auto Package = RegisteredStarterPackage();
    return Package ? std::optional<std::wstring>(Package->ProductCode) : std::nullopt;
}

bool TMachineHostWin::FileExists(const std::wstring& Path) { return CorvelUtils::IsExistingFile(Path); }

bool TMachineHostWin::FolderExists(const std::wstring& Path)
{
    const DWORD Attributes = GetFileAttributesW(Path.c_str());
    return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void TMachineHostWin::WorkIn(const std::wstring& Folder)
{
    // Made inside the protected working folder, it takes that folder's access list.
    const std::wstring Temp = Folder + L"temp";
    CreateDirectoryW(Temp.c_str(), nullptr);
    Place = CorvelUtils::TChildPlace{
        CorvelUtils::EnvironmentBlock(CorvelUtils::ChildEnvironment(CorvelUtils::SystemEnvironment(), Temp)), Folder};
}

bool TMachineHostWin::Run(const std::wstring& CommandLine, CorvelUtils::TStrings& Output, std::uint32_t& ExitCode)
{
    if (Place)
        return CorvelUtils::ExecuteIn(*Place, CommandLine, Output, ExitCode);
    return CorvelUtils::Execute(CommandLine, Output, ExitCode);
}

TDesktopUser& TMachineHostWin::DesktopUser()
{
    if (!TheDesktopUser)
        TheDesktopUser.emplace();
    return *TheDesktopUser;
}

TDesktopFacts TMachineHostWin::DesktopFacts() { return DesktopUser().Facts(); }

bool TMachineHostWin::RunAsUser(const std::wstring& CommandLine, CorvelUtils::TStrings& Output, std::uint32_t& ExitCode,
                                const CorvelUtils::TOutputSeen& OutputSeen)
{
    if (!DesktopUser().Token())
        throw CorvelUtils::EProcessError("No one is signed in at this desktop to run \"" +
                                         CorvelUtils::WideToUtf8(CommandLine) + "\" as.");
    return CorvelUtils::ExecuteAs(DesktopUser().Token(), CommandLine, Output, ExitCode, OutputSeen);
}

bool TMachineHostWin::AsDesktopUser(const std::function<void()>& Look)
{
    CorvelUtils::THandle Impersonation;
    if (!DesktopUser().Token() || !DuplicateTokenEx(DesktopUser().Token(), TOKEN_QUERY | TOKEN_IMPERSONATE, nullptr,
                                                    SecurityImpersonation, TokenImpersonation, Impersonation.Put()))
        return false;
    if (!SetThreadToken(nullptr, Impersonation.Get()))
        return false;
    // Back to the program's own token however Look ends.
    struct TRevert {
        ~TRevert() { RevertToSelf(); }
    } Revert;
    Look();
    return true;
}

std::optional<TVirtualBoxHome> TMachineHostWin::DesktopUsersVirtualBoxHome()
{
    const HANDLE Token = DesktopUser().Token();
    if (!Token)
        return std::nullopt;
    // The user's own environment, as Windows makes it for their programs (their HKCU\Environment
    // included): where VBoxManage, started as them, finds VBOX_USER_HOME.
    TVirtualBoxHome Home;
    unsigned long Error = 0;
    if (const auto Block = CorvelUtils::UserEnvironmentBlock(Token, Error))
        for (const wchar_t* Entry = Block->c_str(); *Entry; Entry += wcslen(Entry) + 1) {
            const std::wstring Variable(Entry);
            const auto Equals = Variable.find(L'=', 1);
            if (Equals == std::wstring::npos)
                continue;
            const std::wstring Name = CorvelUtils::LowerCase(Variable.substr(0, Equals));
            if (Name == L"vbox_user_home")
                Home.VBoxUserHome = Variable.substr(Equals + 1);
            else if (Name == L"userprofile")
                Home.UserProfile = Variable.substr(Equals + 1);
        }
    // Without an environment of theirs: their profile alone, and VirtualBox's default place in it.
    if (Home.UserProfile.empty())
        Home.UserProfile = CorvelUtils::ProfileFolder(Token);
    return Home;
}

void TMachineHostWin::KeepLogText(const std::wstring& FileName)
{
    std::string Bytes;
    try {
        CorvelUtils::TFileStream File(FileName);
        Bytes.resize(static_cast<std::size_t>(File.Size()));
        if (!Bytes.empty())
            File.ReadBuffer(Bytes.data(), Bytes.size());
    } catch (const std::exception&) {
        StatusLog.Add(L"Info: no log was written at " + FileName + L".");
        return;
    }
    // Windows Installer writes its log as UTF-16 or in the ANSI code page.
    const auto Text = CorvelUtils::DecodeTextFile(Bytes, CorvelUtils::SystemAnsiCodePage());
    if (!Text) {
        StatusLog.Add(L"Info: the log at " + FileName + L" is not text; it is left out.");
        return;
    }
    std::string Utf8 = Text->Utf8;
    if (Utf8.rfind("\xEF\xBB\xBF", 0) == 0)
        Utf8.erase(0, 3);
    StatusLog.Add(L"Info: the log of " + FileName + L" follows:");
    for (std::wstring Line : CorvelUtils::SplitText(CorvelUtils::Utf8ToWide(Utf8), L'\n')) {
        if (!Line.empty() && Line.back() == L'\r')
            Line.pop_back();
        StatusLog.Add(L"  " + Line);
    }
}

bool IsPlainFolder(const std::wstring& Path)
{
    const DWORD A = GetFileAttributesW(Path.c_str());
    return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY) && !(A & FILE_ATTRIBUTE_REPARSE_POINT);
}

namespace {

std::wstring ParentOf(const std::wstring& Path)
{
    return Path.substr(0, CorvelUtils::ExcludeTrailingPathDelimiter(Path).find_last_of(L'\\'));
}

} // namespace

bool TMachineHostWin::RemoveUninstallEntry()
{
    DWORD Error = 0;
    if (DeleteMachineKeyTree(CorvelFacts::UNINSTALL_REGISTRY_KEY, Error))
        return true;
    StatusLog.Add(L"Error: " + CorvelUtils::DescribeWin32Failure("NtDeleteKey", Error,
                                                                 L"Corvel's entry in the installed apps could not be "
                                                                 L"removed."));
    return false;
}

bool TMachineHostWin::RemoveStore(const std::wstring& Folder) { return RemoveApplianceStore(Folder, StatusLog); }

TRemoved TMachineHostWin::RemoveFile(const std::wstring& Path)
{
    if (!MayDeleteIn(ParentOf(Path), StatusLog))
        return TRemoved::Failed;
    TNoWaitOpen Running;
    switch (DeleteEntry(Path, false, StatusLog, &Running)) {
    case TDeleted::Gone:
    case TDeleted::Absent:
        return TRemoved::Now;
    case TDeleted::Refused:
        break;
    }
    if (!Running.Handle)
        return TRemoved::Failed;
    // A running program's file (the removal program's own) cannot be deleted while it runs, but
    // it can be renamed. Moved, through its own handle, to a folder of Corvel's where only
    // administrators create anything, it goes from Corvel's folder now, and what Windows deletes
    // at the restart lies outside that folder: a new installation before the restart keeps its
    // own removal program.
    // Below ProgramData, in a folder of Corvel's where no cleaner empties anything and no other
    // account can put a link in the file's place before the restart.
    if (const std::wstring Folder = CorvelProgramDataFolder(L"Removal"); !Folder.empty()) {
        const std::wstring Aside = Folder + L"\\CorvelUninstall-" + RandomHex() + L".tmp";
        if (RenameThroughHandle(Running.Handle.Get(), Aside)) {
            Running.Handle.Reset();
            MoveFileExW(Aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            MoveFileExW(Folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            StatusLog.Add(L"Info: " + Path + L" is in use; it was moved to " + Aside +
                          L", which Windows deletes when it restarts.");
            return TRemoved::Now;
        }
    }
    Running.Handle.Reset();
    // Another drive than ProgramData's: Windows removes it where it is at the next start.
    if (MoveFileExW(Path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        MoveFileExW(ParentOf(Path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        return TRemoved::AtRestart;
    }
    return TRemoved::Failed;
}

bool TMachineHostWin::RemoveEmptyFolder(const std::wstring& Path)
{
    if (FolderExists(Path) && MayDeleteIn(Path, StatusLog))
        DeleteEntry(Path, true, StatusLog);
    return GetFileAttributesW(Path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

void TMachineHostWin::Pause(unsigned Milliseconds)
{
    const ULONGLONG Until = GetTickCount64() + Milliseconds;
    while (GetTickCount64() < Until) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        CorvelUtils::ProcessMessages();
    }
}

bool TMachineHostWin::WaitForWindowsInstaller()
{
    // Windows Installer holds this mutex while it installs anything; it never is ours to take.
    const auto Busy = [] {
        const CorvelUtils::THandle Running(OpenMutexW(SYNCHRONIZE, FALSE, L"Global\\_MSIExecute"));
        return Running.Get() != nullptr;
    };
    if (!Busy())
        return true;
    // Administrators may give another bound (seconds) in Corvel's policy key; 5 minutes by default.
    const unsigned Seconds = CorvelUtils::AdministratorsSetting(L"InstallerBusyWaitSeconds").value_or(300);
    Log().Add(L"Info: Windows Installer is busy with another installation; waiting up to " +
              CorvelUtils::DecimalText(static_cast<long long>(Seconds)) + L" s for it.");
    const ULONGLONG Until = GetTickCount64() + 1000ull * Seconds;
    while (Busy()) {
        if (GetTickCount64() >= Until)
            return false;
        // The window keeps answering while the run waits.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 500, QS_ALLINPUT);
        CorvelUtils::ProcessMessages();
    }
    return true;
}

} // namespace CorvelInstaller
