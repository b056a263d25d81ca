// Finding a program file: the lookup order of EnsureExePath over the real file system, and the
// folder VirtualBox's installer recorded in the registry.
#include "CorvelUtils.h"
#include "ExeLookup.h"
#include "ExecuteCore.h"
#include "ProductFacts.h"
#include "Win32Handle_win.h"

#include <windows.h>

namespace CorvelUtils {

namespace {

class TWin32LookupSystem final : public IExeLookupSystem {
public:
    explicit TWin32LookupSystem(TFailurePolicy Policy) : Policy(Policy) {}

    bool FileExists(const std::wstring& Path) override { return IsExistingFile(Path); }

    std::wstring FindDefaultExecutablePath(const std::wstring& FileName) override
    {
        return FindExecutableInFolders(FileName, CurrentFolder(), EnvironmentVariable(L"PATH"),
                                       [this](const std::wstring& P) { return FileExists(P); });
    }

    void RunDriveSearch(const std::wstring& CommandLine, TStrings& SL) override
    {
        if (Policy == TFailurePolicy::RaiseEveryFailure)
            Execute(CommandLine, SL);
        else
            Lenient::Execute(CommandLine, SL);
    }

    std::wstring RecordedVirtualBoxFolder() override { return CorvelUtils::RecordedVirtualBoxFolder(); }

private:
    static std::wstring CurrentFolder()
    {
        const DWORD Needed = GetCurrentDirectoryW(0, nullptr);
        if (Needed == 0)
            return {};
        std::wstring Folder(Needed, L'\0');
        Folder.resize(GetCurrentDirectoryW(Needed, Folder.data()));
        return Folder;
    }

    TFailurePolicy Policy;
};

} // namespace

bool EnsureExePath(std::wstring& TargetPath, const std::wstring& DefaultPath)
{
    TWin32LookupSystem System(TFailurePolicy::RaiseEveryFailure);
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

namespace Lenient {

void EnsureExePath(std::wstring& TargetPath, const std::wstring& DefaultPath)
{
    TWin32LookupSystem System(TFailurePolicy::RaiseOnlyWhenNotStarted);
    EnsureExePathWith(System, TargetPath, DefaultPath, TSearchFailure::NotFound);
}

} // namespace Lenient

} // namespace CorvelUtils
