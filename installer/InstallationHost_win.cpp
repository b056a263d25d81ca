#include "InstallationHost_win.h"

#include "ApplianceStore_win.h"
#include "SystemDll_win.h"

#include "CorvelUtils.h"
#include "ExeLookup.h"
#include "InstallerFile.h"
#include "ProductFacts.h"
#include "RcData_win.h"
#include "Sha256_win.h"
#include "StreamSave.h"
#include "TextConv.h"
#include "TextFile.h"
#include "Win32Handle_win.h"

#include <windows.h>
#include <msi.h>
#include <shlobj.h>

#include "CorvelErrors.h"
#include <utility>
#include <vector>

namespace CorvelInstaller {

namespace {

// Raised for a payload the installer does not carry.
class EResourceNotFound : public CorvelUtils::ECorvelError {
public:
    EResourceNotFound() : CorvelUtils::ECorvelError("Resource not found") {}
};

} // namespace

TInstallationHostWin::TInstallationHostWin(CorvelUtils::TStrings& StatusLog,
                                           std::function<void(int, const std::wstring&)> ShowStatus,
                                           std::function<void()> EnableCancelButton)
    : StatusLog(StatusLog), ShowStatus(std::move(ShowStatus)), EnableCancelButton(std::move(EnableCancelButton))
{
}

std::wstring TInstallationHostWin::ProgramFilesFolder() { return CorvelUtils::ProgramFilesFolder(); }

std::optional<std::wstring> TInstallationHostWin::VirtualBoxInstallDir()
{
    std::wstring Folder = CorvelUtils::RecordedVirtualBoxFolder();
    if (Folder.empty())
        return std::nullopt;
    return Folder;
}

namespace {

// The first of the starter's packages (by its upgrade code) for which Found has an answer.
template <class TFound>
auto FirstRelatedStarter(TFound&& Found) -> decltype(Found(L""))
{
    static const auto EnumRelatedProducts =
        CorvelUtils::SystemFunction<decltype(&MsiEnumRelatedProductsW)>(L"msi.dll", "MsiEnumRelatedProductsW");
    wchar_t Product[39] = {};
    for (DWORD Index = 0; EnumRelatedProducts(CorvelFacts::STARTER_UPGRADE_CODE, 0, Index, Product) == ERROR_SUCCESS;
         ++Index)
        if (auto Answer = Found(Product))
            return Answer;
    return std::nullopt;
}

} // namespace

std::optional<std::wstring> TInstallationHostWin::RegisteredStarterPath()
{
    // Windows Installer 5's call; MinGW's header declares it for no version.
    using TGetComponentPathEx = INSTALLSTATE(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, MSIINSTALLCONTEXT, LPWSTR, LPDWORD);
    static const auto GetComponentPath =
        CorvelUtils::SystemFunction<TGetComponentPathEx>(L"msi.dll", "MsiGetComponentPathExW");
    return FirstRelatedStarter([](const wchar_t* Product) -> std::optional<std::wstring> {
        wchar_t Path[MAX_PATH] = {};
        DWORD Length = MAX_PATH;
        // Only the package installed for the machine, as ours is: a per-user package with the
        // same codes is any user's to make.
        if (GetComponentPath(Product, CorvelFacts::STARTER_EXE_COMPONENT, nullptr, MSIINSTALLCONTEXT_MACHINE, Path,
                             &Length) == INSTALLSTATE_LOCAL)
            return std::wstring(Path);
        return std::nullopt;
    });
}

namespace {

// The starter's package installed for the machine: its product code and version.
std::optional<std::pair<std::wstring, std::wstring>> RegisteredStarterPackage()
{
    static const auto GetProductInfo =
        CorvelUtils::SystemFunction<decltype(&MsiGetProductInfoExW)>(L"msi.dll", "MsiGetProductInfoExW");
    return FirstRelatedStarter([](const wchar_t* Product) -> std::optional<std::pair<std::wstring, std::wstring>> {
        wchar_t Version[64] = {};
        DWORD Length = 64;
        // Installed for the machine, as ours is.
        if (GetProductInfo(Product, nullptr, MSIINSTALLCONTEXT_MACHINE, INSTALLPROPERTY_VERSIONSTRING, Version,
                           &Length) == ERROR_SUCCESS)
            return std::make_pair(std::wstring(Product), std::wstring(Version));
        return std::nullopt;
    });
}

} // namespace

std::optional<std::wstring> TInstallationHostWin::RegisteredStarterVersion()
{
    const auto Package = RegisteredStarterPackage();
    return Package ? std::optional<std::wstring>(Package->second) : std::nullopt;
}

std::optional<std::wstring> TInstallationHostWin::RegisteredStarterProductCode()
{
    const auto Package = RegisteredStarterPackage();
    return Package ? std::optional<std::wstring>(Package->first) : std::nullopt;
}

bool TInstallationHostWin::FileExists(const std::wstring& Path) { return CorvelUtils::IsExistingFile(Path); }

bool TInstallationHostWin::FolderExists(const std::wstring& Path)
{
    const DWORD Attributes = GetFileAttributesW(Path.c_str());
    return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// ResourceToFile: the payload is read in place from the loaded image, never copied whole.
bool TInstallationHostWin::UnpackPayload(const std::wstring& ResourceName, const std::wstring& FileName)
{
    const auto Data = CorvelUtils::RcData(ResourceName.c_str());
    if (!Data) {
        StatusLog.Add(L"Error: could not find resource " + ResourceName);
        throw EResourceNotFound();
    }
    CorvelUtils::TBytesStream ResourceStream(Data->data(), Data->size());
    return CorvelUtils::StreamSaveToFile(ResourceStream, FileName, StatusLog);
}

std::string TInstallationHostWin::PayloadText(const std::wstring& ResourceName)
{
    const auto Data = CorvelUtils::RcData(ResourceName.c_str());
    if (!Data)
        throw EResourceNotFound();
    return std::string(*Data);
}

void TInstallationHostWin::WorkIn(const std::wstring& Folder)
{
    // Made inside the protected working folder, it takes that folder's access list.
    const std::wstring Temp = Folder + L"temp";
    CreateDirectoryW(Temp.c_str(), nullptr);
    Place = CorvelUtils::TChildPlace{CorvelUtils::EnvironmentBlock(CorvelUtils::ChildEnvironment(
                                         CorvelUtils::SystemEnvironment(), Temp, CorvelUtils::OwnEnvironment())),
                                     Folder};
}

bool TInstallationHostWin::Run(const std::wstring& CommandLine, CorvelUtils::TStrings& Output, std::uint32_t& ExitCode)
{
    if (Place)
        return CorvelUtils::ExecuteIn(*Place, CommandLine, Output, ExitCode);
    return CorvelUtils::Execute(CommandLine, Output, ExitCode);
}

TDesktopFacts TInstallationHostWin::DesktopFacts()
{
    if (!DesktopUser)
        DesktopUser.emplace();
    return DesktopUser->Facts();
}

bool TInstallationHostWin::RunAsUser(const std::wstring& CommandLine, CorvelUtils::TStrings& Output,
                                     std::uint32_t& ExitCode, const CorvelUtils::TOutputSeen& OutputSeen)
{
    DesktopFacts();
    if (!DesktopUser->Token())
        throw CorvelUtils::EProcessError("No one is signed in at this desktop to run \"" +
                                         CorvelUtils::WideToUtf8(CommandLine) + "\" as.");
    return CorvelUtils::ExecuteAs(DesktopUser->Token(), CommandLine, Output, ExitCode, OutputSeen);
}

bool TInstallationHostWin::LetDesktopUserRead(const std::wstring& FileName)
{
    DesktopFacts();
    return DesktopUser->LetRead(FileName);
}

std::unique_ptr<CorvelUtils::TStream> TInstallationHostWin::OpenWrittenFile(const std::wstring& FileName)
{
    return std::make_unique<CorvelUtils::TFileStream>(FileName);
}

std::optional<std::uint64_t> TInstallationHostWin::FreeBytesAt(const std::wstring& Folder)
{
    return CorvelUtils::FreeBytesAt(Folder);
}

namespace {

constexpr REGSAM MACHINE_VIEW = KEY_WOW64_64KEY;

bool IsPlainFolder(const std::wstring& Path)
{
    const DWORD A = GetFileAttributesW(Path.c_str());
    return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY) && !(A & FILE_ATTRIBUTE_REPARSE_POINT);
}

} // namespace

bool TInstallationHostWin::PrepareStore(const std::wstring& Folder)
{
    // The record goes first: a copy half made is never taken for the one recorded.
    CorvelUtils::ForgetStoreRecord();
    // Below Program Files, which only administrators change; made there, the folders take its
    // access list: every user reads, administrators write.
    const std::wstring Parent = Folder.substr(0, Folder.find_last_of(L'\\', Folder.size() - 2));
    for (const std::wstring& Level : {Parent, Folder.substr(0, Folder.size() - 1)}) {
        CreateDirectoryW(Level.c_str(), nullptr);
        if (!IsPlainFolder(Level))
            return false;
    }
    const std::wstring Copy = Folder + CorvelFacts::APPLIANCE_FILE;
    return DeleteFileW(Copy.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

bool TInstallationHostWin::WriteStoreRecord(const CorvelFacts::TStoreRecord& Record)
{
    return CorvelUtils::WriteStoreRecord(Record);
}

std::unique_ptr<CorvelUtils::TStream> TInstallationHostWin::OpenInstallerFile()
{
    return std::make_unique<CorvelUtils::TFileStream>(CorvelUtils::OwnExecutablePath());
}

std::unique_ptr<CorvelUtils::TStream> TInstallationHostWin::OpenCompanionFile()
{
    return std::make_unique<CorvelUtils::TFileStream>(OwnCompanionPath());
}

bool TInstallationHostWin::SaveStream(CorvelUtils::TStream& Source, const std::wstring& FileName)
{
    return CorvelUtils::StreamSaveToFile(Source, FileName, StatusLog);
}

namespace {

class TCngSha256 final : public TDigest {
public:
    void Update(const void* Data, std::size_t Count) override { Sha.Update(Data, Count); }
    std::string HexDigest() override { return Sha.HexDigest(); }

private:
    CorvelUtils::TSha256 Sha;
};

// An existing companion file's problem, or empty when its size is the build's. Its SHA-256 is
// checked in step 7, which reads it anyway as it copies it: reading gigabytes here as well
// would hold the first page back and read the file twice.
std::wstring CompanionProblem(const TApplianceRecord& Record, const std::wstring& Path)
{
    CorvelUtils::TFileStream File(Path);
    if (File.Size() != Record.Size)
        return L"the companion file " + Path + L" has " + CorvelUtils::DecimalText(File.Size()) +
               L" bytes, the build recorded " + CorvelUtils::DecimalText(Record.Size);
    return L"";
}

} // namespace

std::wstring OwnCompanionPath() { return CompanionFileName(CorvelUtils::OwnExecutablePath()); }

TStartUpCheck CheckOwnInstallerFile()
{
    TStartUpCheck Check;
    try {
        const auto OvaInfo = CorvelUtils::RcData(CorvelFacts::OVAINFO.Resource);
        const TApplianceRecord Record =
            OvaInfo ? ReadApplianceRecord(std::string(*OvaInfo)) : TApplianceRecord{0, "", false, L"no OVAINFO record"};
        {
            CorvelUtils::TFileStream File(CorvelUtils::OwnExecutablePath());
            const TImageRead Image = ReadImageLayout(File);
            Check.Problem = !Record.Problem.empty()  ? Record.Problem
                            : !Image.Problem.empty() ? Image.Problem
                                                     : InstallerFileProblem(Record, Image.Layout);
        }
        if (!Check.Problem.empty()) {
            Check.BoxText = DAMAGED_INSTALLER_TEXT;
            return Check;
        }
        Check.ApplianceSize = static_cast<std::int64_t>(Record.Size);
        if (Record.Companion) {
            const std::wstring Path = OwnCompanionPath();
            const bool Exists = CorvelUtils::IsExistingFile(Path);
            Check.Problem = Exists ? CompanionProblem(Record, Path) : L"the companion file " + Path + L" is missing";
            if (!Check.Problem.empty())
                Check.BoxText = CompanionNeededText(CorvelUtils::ExtractFileName(Path)) +
                                (Exists ? L" The file there is incomplete or damaged. Please download it again." : L"");
        }
    } catch (const std::exception& E) {
        Check.Problem = L"the installer could not be read: " + CorvelUtils::Utf8ToWide(E.what());
        Check.BoxText = DAMAGED_INSTALLER_TEXT;
    }
    return Check;
}

std::unique_ptr<TDigest> TInstallationHostWin::NewSha256() { return std::make_unique<TCngSha256>(); }

bool TInstallationHostWin::DeleteWrittenFile(const std::wstring& FileName)
{
    return DeleteFileW(FileName.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND;
}

void TInstallationHostWin::KeepLogText(const std::wstring& FileName)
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

bool TInstallationHostWin::MakeCorvelFolder(const std::wstring& Folder)
{
    // Below Program Files, which only administrators change: made there, it takes its access list.
    const std::wstring Path = Folder.substr(0, Folder.size() - 1);
    CreateDirectoryW(Path.c_str(), nullptr);
    return IsPlainFolder(Path);
}

std::uint64_t TInstallationHostWin::FileBytes(const std::wstring& Path)
{
    WIN32_FILE_ATTRIBUTE_DATA Data{};
    if (!GetFileAttributesExW(Path.c_str(), GetFileExInfoStandard, &Data) ||
        (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return 0;
    return (static_cast<std::uint64_t>(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow;
}

bool TInstallationHostWin::WriteUninstallEntry(const std::vector<TEntryValue>& Values)
{
    CorvelUtils::TRegistryKey Key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, CorvelFacts::UNINSTALL_REGISTRY_KEY, 0, nullptr, 0,
                        KEY_SET_VALUE | MACHINE_VIEW, nullptr, Key.Put(), nullptr) != ERROR_SUCCESS)
        return false;
    bool Written = true;
    for (const auto& V : Values) {
        const LSTATUS R = V.IsNumber ? RegSetValueExW(Key.Get(), V.Name.c_str(), 0, REG_DWORD,
                                                      reinterpret_cast<const BYTE*>(&V.Number), sizeof V.Number)
                                     : RegSetValueExW(Key.Get(), V.Name.c_str(), 0, REG_SZ,
                                                      reinterpret_cast<const BYTE*>(V.Text.c_str()),
                                                      static_cast<DWORD>((V.Text.size() + 1) * sizeof(wchar_t)));
        Written = Written && R == ERROR_SUCCESS;
    }
    return Written;
}

bool TInstallationHostWin::RemoveUninstallEntry()
{
    const LSTATUS R = RegDeleteKeyExW(HKEY_LOCAL_MACHINE, CorvelFacts::UNINSTALL_REGISTRY_KEY, MACHINE_VIEW, 0);
    return R == ERROR_SUCCESS || R == ERROR_FILE_NOT_FOUND;
}

bool TInstallationHostWin::RemoveStore(const std::wstring& Folder)
{
    // The record first: a store without it is never offered.
    CorvelUtils::ForgetStoreRecord();
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, CorvelFacts::CORVEL_REGISTRY_KEY, MACHINE_VIEW, 0);
    const std::wstring Copy = Folder + CorvelFacts::APPLIANCE_FILE;
    if (!DeleteFileW(Copy.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND &&
        GetLastError() != ERROR_PATH_NOT_FOUND) {
        StatusLog.Add(L"Error: " + Copy + L" could not be removed: " + CorvelUtils::DescribeWin32Error(GetLastError()));
        return false;
    }
    const std::wstring Path = Folder.substr(0, Folder.size() - 1);
    RemoveDirectoryW(Path.c_str());
    return GetFileAttributesW(Path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

TRemoved TInstallationHostWin::RemoveFile(const std::wstring& Path)
{
    if (DeleteFileW(Path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND || GetLastError() == ERROR_PATH_NOT_FOUND)
        return TRemoved::Now;
    // A running program's file cannot go while it runs; Windows removes it at the next start.
    if (MoveFileExW(Path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT)) {
        const std::wstring Folder = Path.substr(0, Path.find_last_of(L'\\'));
        MoveFileExW(Folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
        return TRemoved::AtRestart;
    }
    return TRemoved::Failed;
}

bool TInstallationHostWin::RemoveEmptyFolder(const std::wstring& Path)
{
    return RemoveDirectoryW(Path.c_str()) || GetFileAttributesW(Path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

void TInstallationHostWin::Pause(unsigned Milliseconds)
{
    const ULONGLONG Until = GetTickCount64() + Milliseconds;
    while (GetTickCount64() < Until) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        CorvelUtils::ProcessMessages();
    }
}

} // namespace CorvelInstaller
