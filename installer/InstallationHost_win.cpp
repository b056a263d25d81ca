#include "InstallationHost_win.h"
#include "StoreFolder_win.h"

#include "ApplianceRoom.h"

#include "ApplianceStore_win.h"
#include "SystemDll_win.h"
#include "Win32Failure_win.h"

#include "Files_win.h"
#include "Processes_win.h"
#include "ExeLookup.h"
#include "InstallerFile.h"
#include "PendingDeletes.h"
#include "FolderSafety.h"
#include "SafePaths_win.h"
#include "ProductFacts.h"
#include "RcData_win.h"
#include "Sha256_win.h"
#include "StreamSave.h"
#include "TextConv.h"
#include "TextFile.h"
#include "Win32Handle_win.h"

#include <windows.h>
#include <aclapi.h>
#include <msi.h>
#include <sddl.h>
#include <shlobj.h>

#include <atomic>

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

std::optional<std::wstring> TInstallationHostWin::RegisteredStarterPath()
{
    // Windows Installer 5's call; MinGW's header declares it for no version.
    using TGetComponentPathEx = INSTALLSTATE(WINAPI*)(LPCWSTR, LPCWSTR, LPCWSTR, MSIINSTALLCONTEXT, LPWSTR, LPDWORD);
    static const auto GetComponentPath =
        CorvelUtils::SystemFunction<TGetComponentPathEx>(L"msi.dll", "MsiGetComponentPathExW");
    for (const std::wstring& Product : RelatedStarterProducts()) {
        wchar_t Path[MAX_PATH] = {};
        DWORD Length = MAX_PATH;
        // Only the package installed for the machine, as ours is: a per-user package with the
        // same codes is any user's to make.
        if (GetComponentPath(Product.c_str(), CorvelFacts::STARTER_EXE_COMPONENT, nullptr, MSIINSTALLCONTEXT_MACHINE,
                             Path, &Length) == INSTALLSTATE_LOCAL)
            return std::wstring(Path);
    }
    return std::nullopt;
}

std::optional<std::wstring> TInstallationHostWin::RegisteredStarterVersion()
{
    const auto Package = RegisteredStarterPackage();
    return Package ? std::optional<std::wstring>(Package->Version) : std::nullopt;
}

// ResourceToFile: the payload is read in place from the loaded image, never copied whole.
namespace {

// Writes the rest of Source to FileName; when that fails on a drive without room for it (which
// filled up meanwhile), the log names the drive and the bytes. The part written is gone by then.
bool SaveNamingAFullDrive(CorvelUtils::TStream& Source, const std::wstring& FileName, CorvelUtils::TStrings& Log)
{
    const auto Needed = static_cast<std::uint64_t>(Source.Size() - Source.Position());
    if (CorvelUtils::StreamSaveToFile(Source, FileName, Log))
        return true;
    const auto Folder = FileName.substr(0, FileName.find_last_of(L'\\') + 1);
    if (const auto Line = CorvelUtils::NoRoomToWrite(FileName, Needed, CorvelUtils::FreeBytesAt(Folder)))
        Log.Add(*Line);
    return false;
}

} // namespace

bool TInstallationHostWin::UnpackPayload(const std::wstring& ResourceName, const std::wstring& FileName)
{
    const auto Data = CorvelUtils::RcData(ResourceName.c_str());
    if (!Data) {
        Log().Add(L"Error: could not find resource " + ResourceName);
        throw EResourceNotFound();
    }
    CorvelUtils::TBytesStream ResourceStream(Data->data(), Data->size());
    return SaveNamingAFullDrive(ResourceStream, FileName, Log());
}

std::string TInstallationHostWin::PayloadText(const std::wstring& ResourceName)
{
    const auto Data = CorvelUtils::RcData(ResourceName.c_str());
    if (!Data)
        throw EResourceNotFound();
    return std::string(*Data);
}

bool TInstallationHostWin::LetDesktopUserRead(const std::wstring& FileName)
{
    return Machine.DesktopUser().LetRead(FileName);
}

std::unique_ptr<CorvelUtils::TStream> TInstallationHostWin::OpenWrittenFile(const std::wstring& FileName)
{
    return std::make_unique<CorvelUtils::TFileStream>(FileName);
}

std::optional<std::uint64_t> TInstallationHostWin::FreeBytesAt(const std::wstring& Folder)
{
    return CorvelUtils::FreeBytesAt(Folder);
}

bool TInstallationHostWin::PrepareStore(const std::wstring& Folder) { return PrepareApplianceStore(Folder, Log()); }

namespace {

// Opens one of Corvel's machine-wide keys (HKLM, 64-bit view), making it when missing, so that
// only administrators and SYSTEM may change it and every user may read it. A key found open to
// other accounts (another tool left it so) is deleted with everything below it and made anew, said
// in the log: what Settings runs elevated and what each user's starter trusts are read from these
// keys, and a value or key another account put there (one that hides the entry or breaks the
// removal) must not stay under the new access list. False, with the reason in the log, when the
// key cannot be had so.
bool OpenAdministratorsKey(const wchar_t* SubKey, CorvelUtils::TRegistryKey& Key, CorvelUtils::TStrings& Log)
{
    const std::wstring Name = std::wstring(L"HKLM\\") + SubKey;
    CorvelUtils::TLocalMemory<PSECURITY_DESCRIPTOR> Security;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"O:BAD:PAI(A;CI;KA;;;BA)(A;CI;KA;;;SY)(A;CI;KR;;;BU)",
                                                              SDDL_REVISION_1, Security.Put(), nullptr)) {
        Log.Add(L"Error: " + CorvelUtils::DescribeWin32Failure("ConvertStringSecurityDescriptorToSecurityDescriptorW",
                                                               GetLastError(), Name + L" could not be protected."));
        return false;
    }
    SECURITY_ATTRIBUTES Attributes{sizeof(Attributes), Security.Get(), FALSE};
    const auto Create = [&](DWORD& Disposition) {
        const LSTATUS R =
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, SubKey, 0, nullptr, 0, KEY_SET_VALUE | READ_CONTROL | MACHINE_VIEW,
                            &Attributes, Key.Put(), &Disposition);
        if (R != ERROR_SUCCESS)
            Log.Add(L"Error: " + CorvelUtils::DescribeWin32Failure("RegCreateKeyExW", static_cast<unsigned long>(R),
                                                                   Name + L" could not be opened."));
        return R == ERROR_SUCCESS;
    };
    DWORD Disposition = 0;
    if (!Create(Disposition))
        return false;
    if (Disposition == REG_CREATED_NEW_KEY)
        return true;
    const std::wstring Why = KeyUnsafeBecause(ReadObjectSecurity(Key.Get(), SE_REGISTRY_KEY, Name), OwnAccount());
    if (Why.empty())
        return true;
    Key.Reset();
    if (DWORD Error = 0; !DeleteMachineKeyTree(SubKey, Error)) {
        Log.Add(L"Error: " +
                CorvelUtils::DescribeWin32Failure(
                    "NtDeleteKey", Error, Name + L" is not Corvel's own (" + Why + L"), and it could not be deleted."));
        return false;
    }
    if (!Create(Disposition))
        return false;
    if (Disposition != REG_CREATED_NEW_KEY) {
        Log.Add(L"Error: " + Name + L" is not Corvel's own (" + Why + L"), and it came back as it was deleted.");
        return false;
    }
    Log.Add(L"Info: " + Name + L" was not Corvel's own (" + Why +
            L"); it was deleted with everything in it and made anew: only administrators may change it.");
    return true;
}

} // namespace

bool TInstallationHostWin::WriteStoreRecord(const CorvelFacts::TStoreRecord& Record)
{
    CorvelUtils::TRegistryKey Key;
    if (!OpenAdministratorsKey(CorvelFacts::CORVEL_REGISTRY_KEY, Key, Log()))
        return false;
    if (const std::wstring Failed = CorvelUtils::WriteStoreRecord(Record); !Failed.empty()) {
        Log().Add(L"Error: " + Failed);
        return false;
    }
    return true;
}

std::unique_ptr<CorvelUtils::TStream> TInstallationHostWin::OpenInstallerFile()
{
    return std::make_unique<CorvelUtils::TFileStream>(CorvelUtils::OwnExecutablePath());
}

namespace {

// Opens Path for reading so that nobody may write, rename or delete it while it is open, the
// entry itself where it is a link (a symbolic link or junction at its name is never followed by
// the elevated installer); a reparse point that is no link (a cloud file's placeholder) is
// opened as the file its driver serves. Identification only: a pipe at that name learns nothing
// of the token that opens it.
CorvelUtils::TFileHandle OpenHeldNotFollowingLinks(const std::wstring& Path)
{
    constexpr DWORD FLAGS = FILE_FLAG_SEQUENTIAL_SCAN | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;
    CorvelUtils::TFileHandle H(CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FLAGS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    FILE_ATTRIBUTE_TAG_INFO Tag{};
    if (H && GetFileInformationByHandleEx(H.Get(), FileAttributeTagInfo, &Tag, sizeof Tag) &&
        (Tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && !IsReparseTagNameSurrogate(Tag.ReparseTag)) {
        H.Reset();
        H = CorvelUtils::TFileHandle(
            CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FLAGS, nullptr));
    }
    return H;
}

} // namespace

std::unique_ptr<CorvelUtils::TStream> TInstallationHostWin::OpenCompanionFile()
{
    const std::wstring Path = OwnCompanionPath();
    return std::make_unique<CorvelUtils::TFileStream>(OpenHeldNotFollowingLinks(Path), Path);
}

std::wstring TInstallationHostWin::CompanionFilePath() { return OwnCompanionPath(); }

TCompanionLook TInstallationHostWin::LookAtCompanion(const std::wstring& Path)
{
    TCompanionLook Look;
    CorvelUtils::TFileHandle H = OpenHeldNotFollowingLinks(Path);
    if (!H)
        return Look;
    const DWORD Attributes = AttributesOf(H.Get());
    Look.DiskFile = GetFileType(H.Get()) == FILE_TYPE_DISK && Attributes != INVALID_FILE_ATTRIBUTES &&
                    !(Attributes & FILE_ATTRIBUTE_DIRECTORY);
    Look.LocalVolume = NotOnALocalDrive(Path).empty() && !IsOnNetworkDevice(H.Get());
    Look.LinkOnTheWay = Attributes != INVALID_FILE_ATTRIBUTES && IsLink(Attributes);
    // The folders below the drive's root; the root itself is the volume, never a link.
    const auto Way = FoldersOnTheWay(Path.substr(0, Path.find_last_of(L'\\')));
    for (std::size_t I = 1; I < Way.size(); ++I) {
        const DWORD Folder = GetFileAttributesW(Way[I].c_str());
        Look.LinkOnTheWay = Look.LinkOnTheWay || Folder == INVALID_FILE_ATTRIBUTES || IsLink(Folder);
    }
    Look.FinalPath = FinalPathOf(H.Get());
    try {
        Look.Stream = std::make_unique<CorvelUtils::TFileStream>(std::move(H), Path);
    } catch (const std::exception&) {
    }
    return Look;
}

namespace {

// A Win32 thread rather than std::thread, as everywhere in the programs (see Processes_win.cpp).
class TThreadHashing final : public THashing {
public:
    explicit TThreadHashing(std::unique_ptr<CorvelUtils::TStream> Stream) : Source(std::move(Stream))
    {
        Thread = CreateThread(nullptr, 0, &TThreadHashing::Run, this, 0, nullptr);
        if (!Thread)
            Error = "CreateThread failed";
    }
    ~TThreadHashing() override
    {
        Stop = true;
        if (Thread) {
            WaitForSingleObject(Thread, INFINITE);
            CloseHandle(Thread);
        }
    }

    std::string Wait(const std::function<void(int)>& Progress) override
    {
        const auto& Pump = CorvelUtils::InstalledPump();
        // Wakes for the window's messages and at once when the thread ends.
        while (Thread && MsgWaitForMultipleObjects(1, &Thread, FALSE, 100, QS_ALLINPUT) != WAIT_OBJECT_0) {
            if (Pump)
                Pump();
            Progress(Percent);
        }
        Progress(Percent);
        if (!Error.empty())
            throw CorvelUtils::ECorvelError(Error);
        return Digest;
    }

private:
    static DWORD WINAPI Run(void* Self)
    {
        auto& H = *static_cast<TThreadHashing*>(Self);
        try {
            const auto Total = static_cast<std::uint64_t>(H.Source->Size() - H.Source->Position());
            const auto Digest = CorvelUtils::DigestOf(
                *H.Source, Total, CorvelUtils::Byte_Count, [&H](int Percent) { H.Percent = Percent; },
                [&H] { return H.Stop.load(); });
            if (Digest.Stopped)
                H.Error = "the hashing was stopped";
            else if (Digest.Read != Total)
                H.Error = "the file ended after " + std::to_string(Digest.Read) + " bytes";
            else
                H.Digest = Digest.Sha256;
        } catch (const std::exception& E) {
            H.Error = E.what();
        }
        return 0;
    }

    std::unique_ptr<CorvelUtils::TStream> Source; // held: what it keeps out stays out
    HANDLE Thread = nullptr;
    std::atomic<bool> Stop{false};
    std::atomic<int> Percent{0};
    std::string Digest, Error; // written by the thread before it ends, read after
};

} // namespace

std::unique_ptr<THashing> TInstallationHostWin::StartHashing(std::unique_ptr<CorvelUtils::TStream> Source)
{
    return std::make_unique<TThreadHashing>(std::move(Source));
}

bool TInstallationHostWin::SaveStream(CorvelUtils::TStream& Source, const std::wstring& FileName)
{
    return SaveNamingAFullDrive(Source, FileName, Log());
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
    // Its size as its entry tells it, without opening it: the elevated installer neither follows
    // a link at that name nor holds whatever it might point to.
    WIN32_FILE_ATTRIBUTE_DATA Data{};
    if (!GetFileAttributesExW(Path.c_str(), GetFileExInfoStandard, &Data))
        return CorvelUtils::DescribeWin32Failure("GetFileAttributesExW", GetLastError(),
                                                 L"the companion file " + Path + L" could not be read");
    const std::int64_t Size = (static_cast<std::int64_t>(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow;
    if (Size != Record.Size)
        return L"the companion file " + Path + L" has " + CorvelUtils::DecimalText(Size) +
               L" bytes, the build recorded " + CorvelUtils::DecimalText(Record.Size) +
               (IsLink(Data.dwFileAttributes) ? L" (it is a link)" : L"");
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
            OvaInfo ? ReadApplianceRecord(std::string(*OvaInfo)) : TApplianceRecord{.Problem = L"no OVAINFO record"};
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
        // The working folder's room: an appended appliance is always copied there; a companion is
        // imported where it lies when the user can read it (a copy it needs after all meets a
        // full drive with its own failure).
        Check.ApplianceSize = Record.Companion ? 0 : static_cast<std::int64_t>(Record.Size);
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

bool TInstallationHostWin::MakeCorvelFolder(const std::wstring& Folder)
{
    // Below Program Files, which only administrators change: made there, it takes its access list.
    const std::wstring Path = Folder.substr(0, Folder.size() - 1);
    CreateDirectoryW(Path.c_str(), nullptr);
    return IsPlainFolder(Path) && OnlyAdministratorsChange(Path, Log());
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
    if (!OpenAdministratorsKey(CorvelFacts::UNINSTALL_REGISTRY_KEY, Key, Log()))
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

std::wstring TInstallationHostWin::ProgramFileVersion(const std::wstring& Path)
{
    // version.dll is no KnownDLL: taken from the system folder, as the other DLLs loaded later.
    using TSize = DWORD(WINAPI*)(LPCWSTR, LPDWORD);
    using TInfo = BOOL(WINAPI*)(LPCWSTR, DWORD, DWORD, LPVOID);
    using TQuery = BOOL(WINAPI*)(LPCVOID, LPCWSTR, LPVOID*, PUINT);
    TSize Size = nullptr;
    TInfo Info = nullptr;
    TQuery Query = nullptr;
    try {
        Size = CorvelUtils::SystemFunction<TSize>(L"version.dll", "GetFileVersionInfoSizeW");
        Info = CorvelUtils::SystemFunction<TInfo>(L"version.dll", "GetFileVersionInfoW");
        Query = CorvelUtils::SystemFunction<TQuery>(L"version.dll", "VerQueryValueW");
    } catch (const std::exception&) {
        return L""; // no version to read: the VirtualBox found is kept
    }
    DWORD Ignored = 0;
    const DWORD Bytes = Size(Path.c_str(), &Ignored);
    std::vector<BYTE> Data(Bytes);
    VS_FIXEDFILEINFO* Fixed = nullptr;
    UINT Length = 0;
    if (Bytes == 0 || !Info(Path.c_str(), 0, Bytes, Data.data()) ||
        !Query(Data.data(), L"\\", reinterpret_cast<LPVOID*>(&Fixed), &Length) || !Fixed ||
        Length < sizeof(VS_FIXEDFILEINFO))
        return L"";
    using CorvelUtils::DecimalText;
    return DecimalText(HIWORD(Fixed->dwFileVersionMS)) + L"." + DecimalText(LOWORD(Fixed->dwFileVersionMS)) + L"." +
           DecimalText(HIWORD(Fixed->dwFileVersionLS));
}

std::optional<std::size_t> TInstallationHostWin::CancelPendingDeletes(const std::wstring& Folder)
{
    constexpr const wchar_t* SESSION_MANAGER = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";
    constexpr const wchar_t* PENDING = L"PendingFileRenameOperations";
    CorvelUtils::TRegistryKey Key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, SESSION_MANAGER, 0, KEY_QUERY_VALUE | KEY_SET_VALUE | MACHINE_VIEW,
                      Key.Put()) != ERROR_SUCCESS)
        return std::nullopt;
    const auto Read = [&Key]() -> std::optional<TPendingValue> {
        DWORD Type = 0, Bytes = 0;
        LSTATUS R = RegQueryValueExW(Key.Get(), PENDING, nullptr, &Type, nullptr, &Bytes);
        if (R == ERROR_FILE_NOT_FOUND)
            return TPendingValue{};
        if (R != ERROR_SUCCESS || Type != REG_MULTI_SZ)
            return std::nullopt;
        std::wstring Text(Bytes / sizeof(wchar_t) + 1, L'\0');
        Bytes = static_cast<DWORD>(Text.size() * sizeof(wchar_t));
        R = RegQueryValueExW(Key.Get(), PENDING, nullptr, &Type, reinterpret_cast<BYTE*>(Text.data()), &Bytes);
        if (R != ERROR_SUCCESS || Type != REG_MULTI_SZ)
            return std::nullopt;
        Text.resize(Bytes / sizeof(wchar_t));
        return TPendingValue{true, Text};
    };
    const auto Write = [&Key](const std::optional<std::wstring>& Text) {
        const LSTATUS R =
            !Text ? RegDeleteValueW(Key.Get(), PENDING)
                  : RegSetValueExW(Key.Get(), PENDING, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(Text->data()),
                                   static_cast<DWORD>(Text->size() * sizeof(wchar_t)));
        return R == ERROR_SUCCESS;
    };
    return CorvelInstaller::CancelPendingDeletes(Read, Write, Folder);
}

} // namespace CorvelInstaller
