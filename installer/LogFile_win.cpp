/*
 * Keeps the run's log in one Win32 file handle. Open creates the file, and both WriteHeader and a
 * caller's own lines go through Add, which does nothing until Open has succeeded.
 * DefaultLogFilePath stands apart: it builds a path from the temporary folder and the local time
 * for a caller to pass to Open.
 */
#include "LogFile_win.h"

#include "CommandLineOptions.h"
#include "ProductSettings.h"
#include "TextConv.h"

#include <windows.h>

namespace CorvelInstaller {

bool TLogFile::Open(const std::wstring& Path)
{
    // Others may read the log while the run holds it open, but not write to it.
    CorvelUtils::TFileHandle H(CreateFileW(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!H)
        return false;
    // Both members change only after success, so a failed Open leaves an earlier file and its path
    // in use.
    File = std::move(H);
    FilePath = Path;
    return true;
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
    // RtlGetVersion reports the real version, where GetVersionEx depends on the program's
    // manifest. If it is not found, the zeroed structure logs "Windows 0.0.0".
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

std::wstring DefaultLogFilePath()
{
    wchar_t Temp[MAX_PATH + 1] = {};
    // N excludes the final NUL; on failure it is 0, leaving a bare file name, relative to the
    // current folder.
    const DWORD N = GetTempPathW(MAX_PATH + 1, Temp);
    SYSTEMTIME Now{};
    GetLocalTime(&Now);
    return std::wstring(Temp, N) +
           DefaultLogFileName(Now.wYear, Now.wMonth, Now.wDay, Now.wHour, Now.wMinute, Now.wSecond);
}

} // namespace CorvelInstaller
