#include "LogFile_win.h"

#include "CommandLineOptions.h"
#include "Text_win.h"
#include "PathText.h"
#include "SafePaths_win.h"
#include "ProductSettings.h"
#include "TextConv.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

namespace CorvelInstaller {

namespace {

// The folder with its long names, as a handle's final path spells it.
std::wstring LongFolder(const std::wstring& Folder)
{
    const std::wstring Full = FullPath(Folder);
    wchar_t Long[MAX_PATH] = {};
    const DWORD N = GetLongPathNameW(Full.c_str(), Long, MAX_PATH);
    return N > 0 && N < MAX_PATH ? CorvelUtils::ExcludeTrailingPathDelimiter(std::wstring(Long, N)) : Full;
}

} // namespace

namespace {

// Removes the file this run has just made, open as Made, which turned out to be at Where: once
// Made is closed (it shares no deleting), and only if what is at Where is still that file.
void RemoveMadeFile(CorvelUtils::TFileHandle& Made, const std::wstring& Where)
{
    BY_HANDLE_FILE_INFORMATION Before{};
    const bool Known = GetFileInformationByHandle(Made.Get(), &Before);
    Made.Reset();
    if (!Known)
        return;
    const CorvelUtils::TFileHandle Again(CreateFileW(Where.c_str(), DELETE | FILE_READ_ATTRIBUTES,
                                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                     OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION Now{};
    if (!Again || !GetFileInformationByHandle(Again.Get(), &Now) ||
        Now.dwVolumeSerialNumber != Before.dwVolumeSerialNumber || Now.nFileIndexHigh != Before.nFileIndexHigh ||
        Now.nFileIndexLow != Before.nFileIndexLow)
        return;
    FILE_DISPOSITION_INFO Gone{TRUE};
    SetFileInformationByHandle(Again.Get(), FileDispositionInfo, &Gone, sizeof Gone);
}

} // namespace

std::wstring TLogFile::OpenNew(const std::wstring& Folder)
{
    SYSTEMTIME Now{};
    GetLocalTime(&Now);
    const std::wstring Path = LongFolder(Folder) + L"\\" +
                              DefaultLogFileName(Now.wYear, Now.wMonth, Now.wDay, Now.wHour, Now.wMinute, Now.wSecond,
                                                 RandomHex().substr(0, 8));
    // Readers (support staff, an editor) share reading and writing only: no delete right is held.
    CorvelUtils::TFileHandle H(CreateFileW(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!H)
        return CorvelUtils::DescribeWin32Failure("CreateFileW", GetLastError(),
                                                 L"\"" + Path + L"\" could not be created.");
    // A folder on the way re-pointed elsewhere: nothing is written there, and the new, empty
    // file (made by this run, so its own to remove) goes again.
    if (const std::wstring Final = FinalPathOf(H.Get()); !SamePath(Final, Path)) {
        RemoveMadeFile(H, Final);
        return L"\"" + Path + L"\" turned out to be at \"" + Final + L"\".";
    }
    File = std::move(H);
    FilePath = Path;
    return L"";
}

std::wstring TLogFile::OpenGiven(const std::wstring& Given)
{
    const std::wstring Path = FullPath(Given);
    const auto Slash = Path.find_last_of(L'\\');
    if (Slash == std::wstring::npos || Slash + 1 == Path.size())
        return L"\"" + Given + L"\" does not name a file.";
    const std::wstring Folder = Path.substr(0, Slash);
    if (const std::wstring Why = UnsafeFolder(Folder); !Why.empty())
        return L"The log file's folder can be changed by other users: " + Why;
    // Missing folders are made protected (inherited rights below C:\ let every user change them).
    if (const std::wstring Why = MakeProtectedFolders(Folder); !Why.empty())
        return L"The log file's folder could not be made safe: " + Why;
    // A file already there is looked at first, alone, which conflicts with no other program and
    // breaks no oplock: in Windows' Temp or below ProgramData another account may have made it
    // first, to read or change the run's log.
    if (const CorvelUtils::TFileHandle Look = LookAtEntry(Path)) {
        BY_HANDLE_FILE_INFORMATION Info{};
        if (!GetFileInformationByHandle(Look.Get(), &Info) ||
            (Info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)))
            return L"\"" + Path + L"\" is a link or a folder, not a file the log can go to.";
        // A file with another name too (a hard link, which may have been made while the folder was
        // open to users) would be emptied for the other name as well.
        if (Info.nNumberOfLinks > 1)
            return L"\"" + Path + L"\" has other names (hard links) too: the log does not go to it.";
        if (const std::wstring Why = OthersMayChange(ReadSecurityOf(Look.Get(), Path), OwnAccount()); !Why.empty())
            return L"The log file is not the administrators' own, so the log does not go to it: " + Why;
    }
    // Made new or opened without waiting on an oplock, which would stall the run for as long as
    // its holder liked.
    constexpr unsigned long OPEN_OR_CREATE = 3;
    TNoWaitOpen Opened =
        OpenEntryWithoutWaiting(Path, GENERIC_WRITE | READ_CONTROL, OPEN_OR_CREATE, true, FILE_SHARE_READ);
    // A file this run made, and only such a file, goes again when it is refused below.
    const bool MadeNow = Opened.Handle && GetLastError() != ERROR_ALREADY_EXISTS;
    if (Opened.How == TOpenedHow::OplockHeld)
        return L"\"" + Path + L"\" is held by another program (an oplock): the log does not go to it.";
    if (!Opened.Handle)
        return CorvelUtils::DescribeWin32Failure("NtCreateFile", Opened.Error,
                                                 L"\"" + Path + L"\" could not be opened.");
    CorvelUtils::TFileHandle H = std::move(Opened.Handle);
    // One made by another account between the look and the open is judged as well.
    if (!MadeNow)
        if (const std::wstring Why = OthersMayChange(ReadSecurityOf(H.Get(), Path), OwnAccount()); !Why.empty())
            return L"The log file is not the administrators' own, so the log does not go to it: " + Why;
    const auto Refuse = [&H, MadeNow](const std::wstring& Where, std::wstring Why) {
        if (MadeNow)
            RemoveMadeFile(H, Where);
        return Why;
    };
    BY_HANDLE_FILE_INFORMATION Info{};
    if (!GetFileInformationByHandle(H.Get(), &Info) ||
        (Info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
        (GetFileAttributesW(Path.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT))
        return L"\"" + Path + L"\" is a link or a folder, not a file the log can go to.";
    if (IsOnNetworkDevice(H.Get()))
        return Refuse(Path, OnANetworkDeviceText(Path));
    // A file with another name too (a hard link, which may have been made while the folder was
    // open to users) would be emptied for the other name as well.
    if (Info.nNumberOfLinks > 1)
        return L"\"" + Path + L"\" has other names (hard links) too: the log does not go to it.";
    if (const std::wstring Final = FinalPathOf(H.Get()); !SamePath(Final, LongFolder(Folder) + Path.substr(Slash)))
        return Refuse(Final, L"\"" + Path + L"\" turned out to be at \"" + Final + L"\".");
    SetEndOfFile(H.Get());
    File = std::move(H);
    FilePath = Path;
    return L"";
}

void TLogFile::Add(const std::wstring& Line)
{
    if (!File)
        return;
    const std::string Bytes = CorvelUtils::WideToUtf8(CorvelUtils::WithCrLf(Line) + L"\r\n");
    DWORD Written = 0;
    WriteFile(File.Get(), Bytes.data(), static_cast<DWORD>(Bytes.size()), &Written, nullptr);
    // On disk before the run goes on: a run killed a moment later still leaves this line.
    FlushFileBuffers(File.Get());
}

void TLogFile::WriteHeader(const std::wstring& CommandLine)
{
    using TRtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW Version{};
    Version.dwOSVersionInfoSize = sizeof(Version);
    if (const auto Get = reinterpret_cast<TRtlGetVersion>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion"))))
        Get(&Version);
    Add(L"" CORVEL_INSTALLER_TITLE " " CORVEL_VERSION_TEXT);
    Add(L"Windows " + CorvelUtils::DecimalText(Version.dwMajorVersion) + L"." +
        CorvelUtils::DecimalText(Version.dwMinorVersion) + L"." + CorvelUtils::DecimalText(Version.dwBuildNumber));
    Add(L"Command line: " + CommandLine);
}

std::wstring DefaultLogFolder() { return CorvelProgramDataFolder(L"Logs"); }

} // namespace CorvelInstaller
