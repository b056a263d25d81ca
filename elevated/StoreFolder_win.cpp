#include "StoreFolder_win.h"

#include "ApplianceStore_win.h"
#include "MachineHost_win.h"
#include "ProductFacts.h"
#include "SafePaths_win.h"
#include "Text_win.h"

#include <windows.h>

namespace CorvelInstaller {

bool PrepareApplianceStore(const std::wstring& Folder, CorvelUtils::TStrings& Log)
{
    CorvelUtils::ForgetStoreRecord();
    const std::wstring Parent = Folder.substr(0, Folder.find_last_of(L'\\', Folder.size() - 2));
    for (const std::wstring& Level : {Parent, Folder.substr(0, Folder.size() - 1)}) {
        const DWORD Made = CreateDirectoryW(Level.c_str(), nullptr) ? ERROR_SUCCESS : GetLastError();
        if (!IsPlainFolder(Level)) {
            Log.Add(L"Error: " +
                    CorvelUtils::DescribeWin32Failure(
                        "CreateDirectoryW", Made == ERROR_SUCCESS ? ERROR_DIRECTORY : Made,
                        Level + L" is not a folder of its own (a file, a link, or it could not be made)."));
            return false;
        }
    }
    if (!OnlyAdministratorsChange(Folder.substr(0, Folder.size() - 1), Log))
        return false;
    const std::wstring Copy = Folder + CorvelFacts::APPLIANCE_FILE;
    if (DeleteFileW(Copy.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND)
        return true;
    Log.Add(L"Error: " + CorvelUtils::DescribeWin32Failure("DeleteFileW", GetLastError(),
                                                           L"The earlier copy " + Copy + L" could not be removed."));
    return false;
}

bool RemoveApplianceStore(const std::wstring& Folder, CorvelUtils::TStrings& Log)
{
    // With the record goes whatever another account put below Corvel's key.
    CorvelUtils::ForgetStoreRecord();
    if (DWORD Error = 0; !DeleteMachineKeyTree(CorvelFacts::CORVEL_REGISTRY_KEY, Error)) {
        Log.Add(L"Error: " +
                CorvelUtils::DescribeWin32Failure("NtDeleteKey", Error,
                                                  std::wstring(L"HKLM\\") + CorvelFacts::CORVEL_REGISTRY_KEY +
                                                      L" could not be removed."));
        return false;
    }
    const std::wstring Path = Folder.substr(0, Folder.size() - 1);
    const DWORD Attributes = GetFileAttributesW(Path.c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES)
        return true;
    if (!(Attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (!MayDeleteIn(Path, Log))
        return false;
    const std::wstring Copy = Folder + CorvelFacts::APPLIANCE_FILE;
    if (DeleteEntry(Copy, false, Log) == TDeleted::Refused) {
        Log.Add(L"Error: " + Copy + L" could not be removed.");
        return false;
    }
    DeleteEntry(Path, true, Log);
    return GetFileAttributesW(Path.c_str()) == INVALID_FILE_ATTRIBUTES;
}

} // namespace CorvelInstaller
