// Finding a VirtualBox program: the lookup of EnsureExePath over the real file system, and the
// folder VirtualBox's installer recorded in the registry.
#include "ExeLookup_win.h"
#include "Files_win.h"
#include "ExeLookup.h"
#include "ProductFacts.h"
#include "Win32Handle_win.h"

#include <windows.h>

namespace CorvelUtils {

namespace {

class TWin32LookupSystem final : public IExeLookupSystem {
public:
    bool FileExists(const std::wstring& Path) override { return IsExistingFile(Path); }
    std::wstring RecordedVirtualBoxFolder() override { return CorvelUtils::RecordedVirtualBoxFolder(); }
    std::wstring ProgramFilesFolder() override { return CorvelUtils::ProgramFilesFolder(); }
    // Made absolute first: "C:\Program Files\Oracle\.\VirtualBox\..." is the same place.
    bool SamePath(const std::wstring& A, const std::wstring& B) override
    {
        return !A.empty() && !B.empty() && CorvelUtils::SamePath(FullPath(A), FullPath(B));
    }
};

} // namespace

bool EnsureExePath(std::wstring& TargetPath, const std::wstring& DefaultPath)
{
    TWin32LookupSystem System;
    return EnsureExePathWith(System, TargetPath, DefaultPath);
}

std::wstring RecordedVirtualBoxFolder()
{
    // The 64-bit view: where the 64-bit VirtualBox installer writes, whatever this process is.
    wchar_t Value[MAX_PATH] = {};
    DWORD Size = sizeof(Value);
    if (RegGetValueW(HKEY_LOCAL_MACHINE, CorvelFacts::VIRTUALBOX_REGISTRY_KEY,
                     CorvelFacts::VIRTUALBOX_INSTALL_DIR_VALUE, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, Value,
                     &Size) != ERROR_SUCCESS)
        return {};
    return Value;
}

} // namespace CorvelUtils
