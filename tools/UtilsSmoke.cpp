// A quick look at the common utilities on a real system: runs a command through the
// runner, looks up cmd.exe and reports the free space of drive C.
#include "CorvelUtils.h"

#include <cstdio>

using namespace CorvelUtils;

int wmain()
{
    TStringList Log;
    const bool Ok = Execute(L"cmd.exe /c echo Corvel utilities are working", Log);
    std::wstring CmdPath;
    const bool Found = EnsureExePath(CmdPath, L"C:\\Windows\\System32\\cmd.exe");
    for (const auto& Line : Log.All())
        std::wprintf(L"%ls\n", Line.c_str());
    std::wprintf(L"Execute result: %ls\n", Ok ? L"true" : L"false");
    std::wprintf(L"EnsureExePath(cmd.exe): %ls %ls\n", Found ? L"true" : L"false", CmdPath.c_str());
    std::wprintf(L"Free space on C: %lld bytes\n", static_cast<long long>(AppDiskGetFreeSpace(L"C:\\")));
    return Ok && Found ? 0 : 1;
}
