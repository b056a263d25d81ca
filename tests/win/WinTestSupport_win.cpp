/*
 * Sets up and undoes the surroundings of a test: files and folders, the registry values and
 * environment variables that started programs read, and links, shares, disk sizes and modes on the
 * Wine host. The scoped classes make their change in the constructor and restore or remove it in
 * the destructor. A host command cannot be waited for, so each function that starts one then polls
 * Windows' view of its effect. The two settings functions write machine-wide registry keys, which
 * a test listener registered before main clears at the start of each test; tests running in
 * parallel would disturb each other there.
 */
#include "WinTestSupport_win.h"

#include "ProductFacts.h"
#include "StandinJournal.h"
#include "TextConv.h"

#include <windows.h>
#include <aclapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <stdexcept>

namespace WinTest {

std::wstring OwnFolder()
{
    wchar_t Path[MAX_PATH];
    const DWORD N = GetModuleFileNameW(nullptr, Path, MAX_PATH);
    std::wstring S(Path, N);
    // The + 1 keeps the trailing backslash: C:\t\a.exe gives C:\t\.
    return S.substr(0, S.find_last_of(L'\\') + 1);
}

// Works depth first, because RemoveDirectoryW takes only an empty folder. Failures are not
// reported here; FreshFolder notices them when it cannot create the folder anew. A folder that
// does not exist is no error.
void DeleteTree(const std::wstring& Folder)
{
    std::wstring Base = Folder;
    if (!Base.empty() && Base.back() != L'\\')
        Base += L'\\';
    WIN32_FIND_DATAW Data;
    const HANDLE Find = FindFirstFileW((Base + L"*").c_str(), &Data);
    if (Find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring Name = Data.cFileName;
            if (Name == L"." || Name == L"..")
                continue;
            const std::wstring Path = Base + Name;
            // A folder that is a reparse point is not entered: going through the link would delete
            // the contents of its target.
            if ((Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                !(Data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                DeleteTree(Path);
            } else {
                // DeleteFileW refuses a read-only file, so the attributes are reset first.
                SetFileAttributesW(Path.c_str(), FILE_ATTRIBUTE_NORMAL);
                // DeleteFileW fails on a link to a folder; RemoveDirectoryW then removes the link
                // itself and leaves its target alone.
                if (!DeleteFileW(Path.c_str()))
                    RemoveDirectoryW(Path.c_str());
            }
        } while (FindNextFileW(Find, &Data));
        FindClose(Find);
    }
    RemoveDirectoryW(Folder.c_str());
}

std::wstring FreshFolder(const std::wstring& Name)
{
    // The result is ignored because the common parent usually exists already; if it could not be
    // made, creating the folder below it fails and throws.
    CreateDirectoryW(L"C:\\corvel-tests", nullptr);
    const std::wstring Folder = L"C:\\corvel-tests\\" + Name;
    DeleteTree(Folder);
    // CreateDirectoryW also fails when the folder is still there, so leftovers that DeleteTree
    // could not remove stop the test here instead of leaking into it.
    if (!CreateDirectoryW(Folder.c_str(), nullptr))
        throw std::runtime_error("cannot create test folder " + CorvelUtils::WideToUtf8(Folder));
    return Folder + L"\\";
}

void WriteBytes(const std::wstring& Path, const std::string& Bytes)
{
    const HANDLE F =
        CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (F == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create " + CorvelUtils::WideToUtf8(Path));
    DWORD Written = 0;
    // With nothing to write the file is only created or emptied, and Written stays 0, which equals
    // the size checked below.
    const BOOL Ok = Bytes.empty() || WriteFile(F, Bytes.data(), static_cast<DWORD>(Bytes.size()), &Written, nullptr);
    // Closed before the check, so that the throw below does not leak the handle and keep the file
    // locked.
    CloseHandle(F);
    if (!Ok || Written != Bytes.size())
        throw std::runtime_error("cannot write " + CorvelUtils::WideToUtf8(Path));
}

std::string ReadBytes(const std::wstring& Path)
{
    // Sharing for writing lets the read succeed while another process still has the file open to
    // write, as with a journal that is being filled.
    const HANDLE F = CreateFileW(Path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (F == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot open " + CorvelUtils::WideToUtf8(Path));
    std::string Bytes;
    char Buffer[65536];
    DWORD Got = 0;
    // At the end of the file ReadFile succeeds with 0 bytes, so the count has to be tested as well
    // as the result.
    while (ReadFile(F, Buffer, sizeof Buffer, &Got, nullptr) && Got > 0)
        Bytes.append(Buffer, Got);
    CloseHandle(F);
    return Bytes;
}

bool FileExists(const std::wstring& Path)
{
    const DWORD A = GetFileAttributesW(Path.c_str());
    return A != INVALID_FILE_ATTRIBUTES && !(A & FILE_ATTRIBUTE_DIRECTORY);
}

void CopyFileOrFail(const std::wstring& From, const std::wstring& To)
{
    if (!CopyFileW(From.c_str(), To.c_str(), FALSE))
        throw std::runtime_error("cannot copy " + CorvelUtils::WideToUtf8(From) + " to " + CorvelUtils::WideToUtf8(To));
}

std::wstring Quote(const std::wstring& S) { return L"\"" + S + L"\""; }

TSystemToolSwap::TSystemToolSwap(const std::wstring& ToolFileName, const std::wstring& StandinPath)
{
    wchar_t System[MAX_PATH];
    GetSystemDirectoryW(System, MAX_PATH);
    Target = std::wstring(System) + L"\\" + ToolFileName;
    Backup = Target + L".corvel-original";
    if (FileExists(Target) && !FileExists(Backup))
        CopyFileOrFail(Target, Backup);
    CopyFileOrFail(StandinPath, Target);
}

TSystemToolSwap::~TSystemToolSwap()
{
    // A backup exists only if the tool did. Without one, Target was put there by the constructor
    // alone and is simply deleted.
    if (FileExists(Backup)) {
        CopyFileW(Backup.c_str(), Target.c_str(), FALSE);
        DeleteFileW(Backup.c_str());
    } else {
        DeleteFileW(Target.c_str());
    }
}

TJournal::TJournal(const std::wstring& Path) : Path(Path)
{
    WriteBytes(Path, "");
    SetStandinSetting(L"JOURNAL", Path.c_str());
}

TJournal::~TJournal() { SetStandinSetting(L"JOURNAL", nullptr); }

std::vector<std::string> TJournal::Lines() const
{
    std::vector<std::string> Result;
    const std::string All = ReadBytes(Path);
    std::size_t Start = 0;
    // A final line break adds no empty line, but empty lines in between are kept: "a\n\nb\n" gives
    // "a", "" and "b". After the last break Start equals the size and the loop ends.
    while (Start < All.size()) {
        auto End = All.find('\n', Start);
        if (End == std::string::npos)
            End = All.size();
        Result.push_back(All.substr(Start, End - Start));
        Start = End + 1;
    }
    return Result;
}

bool WaitForNoProcess(const std::wstring& ExeFileName)
{
    auto Running = [&] {
        // A snapshot does not change after it is taken, so each poll needs a new one.
        const HANDLE Snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        PROCESSENTRY32W Entry{};
        // Process32FirstW fails unless the size is filled in.
        Entry.dwSize = sizeof(Entry);
        bool Found = false;
        for (BOOL More = Process32FirstW(Snapshot, &Entry); More && !Found; More = Process32NextW(Snapshot, &Entry))
            Found = lstrcmpiW(Entry.szExeFile, ExeFileName.c_str()) == 0;
        CloseHandle(Snapshot);
        return Found;
    };
    // The first look comes before any sleep, so the call returns at once when nothing runs. Waited
    // adds up the sleeps alone: 600 of 50 ms reach the limit of 30000.
    for (int Waited = 0; Running(); Waited += 50) {
        if (Waited >= 30000)
            return false;
        Sleep(50);
    }
    return true;
}

std::wstring UnixPathOf(const std::wstring& WindowsPath)
{
    using TGetUnixName = char*(CDECL*)(LPCWSTR);
    // Wine's kernel32 exports this function and Windows' own does not. It is looked up once; when
    // it is null, the path comes back as a Windows path without its trailing backslashes.
    static const auto Get = reinterpret_cast<TGetUnixName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    std::wstring Path = WindowsPath;
    while (!Path.empty() && Path.back() == L'\\')
        Path.pop_back();
    if (!Get)
        return Path;
    char* Unix = Get(Path.c_str());
    std::wstring Result;
    // Each byte becomes one wide character, so ASCII paths come through unchanged. A null answer
    // gives an empty path.
    for (const char* P = Unix; P && *P; ++P)
        Result += static_cast<wchar_t>(static_cast<unsigned char>(*P));
    // Wine allocates the name on the process heap and leaves it to the caller to free.
    HeapFree(GetProcessHeap(), 0, Unix);
    return Result;
}

// Wine shows a host symbolic link as a reparse point, and only the host can make one.
namespace {

// Starts a host program (a Linux one, by its Z: path). Wine does not let us wait for it: the
// caller waits for its work instead.
bool StartHostCommand(std::wstring Line)
{
    STARTUPINFOW Si{};
    Si.cb = sizeof(Si);
    PROCESS_INFORMATION Pi{};
    // CreateProcessW may write into the command line, so it gets the buffer of the by-value
    // parameter. True means only that the program was started, not that its work succeeded.
    if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &Si, &Pi))
        return false;
    CloseHandle(Pi.hProcess);
    CloseHandle(Pi.hThread);
    return true;
}

} // namespace

void MakeHostLink(const std::wstring& Target, const std::wstring& Link)
{
    // With -n and -f, ln replaces an existing link to a folder; without -n it would put the new
    // link inside the folder the old one points to.
    StartHostCommand(L"Z:\\bin\\ln -sfn " + UnixPathOf(Target) + L" " + UnixPathOf(Link));
    // Waits at most 500 times 20 ms, about 10 seconds. Running out of tries is not reported, so a
    // test that depends on the link must look for itself.
    for (int Tries = 0; Tries < 500 && GetFileAttributesW(Link.c_str()) == INVALID_FILE_ATTRIBUTES; ++Tries)
        Sleep(20);
}

void RemoveHostLink(const std::wstring& Link)
{
    StartHostCommand(L"Z:\\bin\\rm -f " + UnixPathOf(Link));
    for (int Tries = 0; Tries < 500 && GetFileAttributesW(Link.c_str()) != INVALID_FILE_ATTRIBUTES; ++Tries)
        Sleep(20);
}

std::wstring MakeHostShare(const std::wstring& Name, const std::wstring& Target)
{
    // C:'s host path is the prefix's dosdevices\c:, beside which Wine looks for unc\HOST\SHARE.
    std::wstring DosDevices = UnixPathOf(L"C:\\"); // ".../dosdevices/c:/"
    // The slash has to go first, or the cut below would remove nothing but that slash:
    // /p/dosdevices/c:/ becomes /p/dosdevices/c: and then /p/dosdevices.
    while (!DosDevices.empty() && DosDevices.back() == L'/')
        DosDevices.pop_back();
    DosDevices = DosDevices.substr(0, DosDevices.find_last_of(L'/'));
    const std::wstring Host = DosDevices + L"/unc/corvel-host";
    StartHostCommand(L"Z:\\bin\\mkdir -p " + Host);
    // The two commands run independently of each other, so the folder must be visible before ln is
    // started to put a link in it.
    for (int Tries = 0; Tries < 500 && GetFileAttributesW((L"Z:" + Host).c_str()) == INVALID_FILE_ATTRIBUTES; ++Tries)
        Sleep(20);
    StartHostCommand(L"Z:\\bin\\ln -sfn " + UnixPathOf(Target) + L" " + Host + L"/" + Name);
    const std::wstring Share = L"\\\\corvel-host\\" + Name;
    for (int Tries = 0; Tries < 500 && GetFileAttributesW(Share.c_str()) == INVALID_FILE_ATTRIBUTES; ++Tries)
        Sleep(20);
    return Share;
}

bool ResizeSmallDrive(std::uint64_t Bytes)
{
    ULARGE_INTEGER Free{}, Total{}, TotalFree{};
    // This first call only finds out whether there is a drive Q: at all; the sizes are read afresh
    // in Shown.
    if (!GetDiskFreeSpaceExW(L"Q:\\", &Free, &Total, &TotalFree))
        return false;
    if (!StartHostCommand(L"Z:\\bin\\mount -o remount,size=" + std::to_wstring(Bytes) + L" " + UnixPathOf(L"Q:\\")))
        return false;
    // The drive shows its new size (a tmpfs rounds it up to whole pages).
    const auto Shown = [&] {
        // The upper bound tells the new size from a larger old one and leaves room for rounding:
        // 10000 bytes become 12288, which is below 14096.
        return GetDiskFreeSpaceExW(L"Q:\\", &Free, &Total, &TotalFree) && Total.QuadPart >= Bytes &&
               Total.QuadPart < Bytes + 4096;
    };
    for (int Tries = 0; Tries < 1500 && !Shown(); ++Tries)
        Sleep(20);
    // The loop also ends when its 1500 tries (about 30 seconds) are used up, so the size is asked
    // once more for the answer.
    return Shown();
}

namespace {

bool IsFolder(const std::wstring& Path)
{
    const DWORD A = GetFileAttributesW(Path.c_str());
    // INVALID_FILE_ATTRIBUTES has all bits set; without the first test a missing path would pass
    // for a folder.
    return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether Path's access list lets Everyone delete what is inside it (a folder) or write to it (a file).
bool EveryoneMayChange(const std::wstring& Path)
{
    PACL Dacl = nullptr;
    PSECURITY_DESCRIPTOR Descriptor = nullptr;
    if (GetNamedSecurityInfoW(Path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &Dacl, nullptr,
                              &Descriptor) != ERROR_SUCCESS)
        return false;
    BYTE Everyone[SECURITY_MAX_SID_SIZE];
    DWORD Size = sizeof Everyone;
    CreateWellKnownSid(WinWorldSid, nullptr, Everyone, &Size);
    const DWORD Right = IsFolder(Path) ? FILE_DELETE_CHILD : FILE_WRITE_DATA;
    bool May = false;
    for (DWORD I = 0; Dacl && I < Dacl->AceCount; ++I) {
        void* Ace = nullptr;
        // The type is checked before the cast, because other kinds of entries can be laid out
        // differently.
        if (GetAce(Dacl, I, &Ace) && static_cast<ACE_HEADER*>(Ace)->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* Allowed = static_cast<ACCESS_ALLOWED_ACE*>(Ace);
            May = May || (EqualSid(&Allowed->SidStart, Everyone) && (Allowed->Mask & Right));
        }
    }
    // Dacl points into this descriptor, so it is freed only after the entries have been read.
    LocalFree(Descriptor);
    return May;
}

} // namespace

bool SetOpenToEveryone(const std::wstring& Path, bool OpenToEveryone)
{
    const wchar_t* Mode = IsFolder(Path) ? (OpenToEveryone ? L"0777" : L"0755") : (OpenToEveryone ? L"0666" : L"0644");
    // The quotes keep a path with spaces together as one argument of chmod.
    if (!StartHostCommand(L"Z:\\bin\\chmod " + std::wstring(Mode) + L" \"" + UnixPathOf(Path) + L"\""))
        return false;
    // Compares with the wanted state, so the same loop waits for access to appear or to disappear,
    // and does not sleep when it is already right.
    for (int Tries = 0; Tries < 500 && EveryoneMayChange(Path) != OpenToEveryone; ++Tries)
        Sleep(20);
    return EveryoneMayChange(Path) == OpenToEveryone;
}

bool IsReparsePoint(const std::wstring& Path)
{
    const DWORD A = GetFileAttributesW(Path.c_str());
    return A != INVALID_FILE_ATTRIBUTES && (A & FILE_ATTRIBUTE_REPARSE_POINT);
}

TCurrentFolder::TCurrentFolder(const std::wstring& Folder)
{
    wchar_t Buffer[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, Buffer);
    Saved = Buffer;
    SetCurrentDirectoryW(Folder.c_str());
}

TCurrentFolder::~TCurrentFolder() { SetCurrentDirectoryW(Saved.c_str()); }

void RecordVirtualBoxFolder(const std::wstring& Folder)
{
    HKEY Key = nullptr;
    // The 64-bit view is named explicitly, so a 32-bit test program writes the same record as a
    // 64-bit one. If the key cannot be opened, the record stays as it was.
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Oracle\\VirtualBox", 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &Key, nullptr) != ERROR_SUCCESS)
        return;
    if (Folder.empty())
        RegDeleteValueW(Key, L"InstallDir");
    else
        RegSetValueExW(Key, L"InstallDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(Folder.c_str()),
                       static_cast<DWORD>((Folder.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(Key);
}

void SetStandinSetting(const wchar_t* Name, const wchar_t* Value)
{
    HKEY Key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, STANDIN_SETTINGS_KEY, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &Key,
                        nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot open the stand-ins' settings");
    const LSTATUS R = Value ? RegSetValueExW(Key, Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(Value),
                                             static_cast<DWORD>((std::wcslen(Value) + 1) * sizeof(wchar_t)))
                            : RegDeleteValueW(Key, Name);
    RegCloseKey(Key);
    // Removing a value that is not there counts as success, so a setting may be cleared without
    // knowing whether it was set.
    if (R != ERROR_SUCCESS && !(Value == nullptr && R == ERROR_FILE_NOT_FOUND))
        throw std::runtime_error("cannot change the stand-ins' settings");
}

namespace {

// A Value of 0 is written as a setting like any other; only an absent one removes the entry.
void SetAdministratorsSetting(const wchar_t* Name, std::optional<DWORD> Value)
{
    HKEY Key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, CorvelFacts::SETTINGS_REGISTRY_KEY, 0, nullptr, 0,
                        KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &Key, nullptr) != ERROR_SUCCESS)
        throw std::runtime_error("cannot open the administrators' settings");
    if (Value)
        RegSetValueExW(Key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*Value), sizeof(DWORD));
    else
        RegDeleteValueW(Key, Name);
    RegCloseKey(Key);
}

// Settings last as long as the test prefix's registry: each test starts without any that an
// earlier test (or an earlier program that crashed) left. The wizard's two-second pause after
// each status line is the product's; the tests ask for none (one wizard case puts the real one
// back), so that their time goes into the runs.
class TFreshStandinSettings final : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override
    {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, STANDIN_SETTINGS_KEY);
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, CorvelFacts::SETTINGS_REGISTRY_KEY, KEY_WOW64_64KEY, 0);
        // Must come after the key is deleted, which would take this value with it; the call
        // creates the key again.
        SetAdministratorsSetting(L"StatusPauseMs", 0);
    }
};

// Initialising this constant registers the listener before main runs, so no test has to ask for
// it. Google Test takes ownership of the listener and deletes it.
const bool FreshStandinSettings = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new TFreshStandinSettings);
    return true;
}();

} // namespace

// Only the pointer Name is kept for the destructor, so the string must outlive the object; a
// literal does.
TAdministratorsSetting::TAdministratorsSetting(const wchar_t* Name, std::optional<DWORD> Value) : Name(Name)
{
    SetAdministratorsSetting(Name, Value);
}

// Removes the value and does not bring back an earlier one: after an object for StatusPauseMs, the
// 0 set by the listener is gone until the next test starts.
TAdministratorsSetting::~TAdministratorsSetting() { SetAdministratorsSetting(Name, std::nullopt); }

TEnvironment::TEnvironment(const std::wstring& Name, const wchar_t* Value) : Name(Name)
{
    // Without a buffer the call returns the size including the closing null, so an existing but
    // empty variable gives 1 and a missing one 0.
    if (const DWORD Needed = GetEnvironmentVariableW(Name.c_str(), nullptr, 0)) {
        std::wstring Old(Needed, L'\0');
        // The second call returns the length without the null: for "abc" Needed is 4 and the text
        // is cut to 3.
        Old.resize(GetEnvironmentVariableW(Name.c_str(), Old.data(), Needed));
        Before = Old;
    }
    SetEnvironmentVariableW(Name.c_str(), Value);
}

// A variable that did not exist before is removed again, not left behind empty.
TEnvironment::~TEnvironment() { SetEnvironmentVariableW(Name.c_str(), Before ? Before->c_str() : nullptr); }

// The caller keeps ownership of Process; only the token opened here is closed.
std::optional<bool> RunsElevated(HANDLE Process)
{
    HANDLE Token = nullptr;
    if (!OpenProcessToken(Process, TOKEN_QUERY, &Token))
        return std::nullopt;
    TOKEN_ELEVATION Elevation{};
    DWORD Size = 0;
    const bool Read = GetTokenInformation(Token, TokenElevation, &Elevation, sizeof Elevation, &Size);
    CloseHandle(Token);
    if (!Read)
        return std::nullopt;
    return Elevation.TokenIsElevated != 0;
}

} // namespace WinTest
