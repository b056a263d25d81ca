#pragma once
// The installer's working folder: made new for each run with an unpredictable name, inside a
// parent that only administrators can change (by default the Windows folder's Temp), already
// protected and owned by the Administrators group, checked on its handle to be where it was
// made, held open for the whole run so that it cannot be renamed or replaced, and emptied and
// removed through handles without ever following a link. Nothing is ever adopted or reused.
#include "CommandLineOptions.h"
#include "StartUpSession.h"

#include <memory>
#include <string>
#include <vector>

namespace CorvelInstaller {

class TWorkingFolder final : public TStartUpFolders {
public:
    TWorkingFolder();
    ~TWorkingFolder() override;
    TWorkingFolder(const TWorkingFolder&) = delete;
    TWorkingFolder& operator=(const TWorkingFolder&) = delete;

    std::wstring FullPathOf(const std::wstring& Path) override;
    std::wstring Unsafe(const std::wstring& Parent) override;
    std::wstring Take(const std::wstring& Parent, CorvelUtils::TStrings& Log) override;
    const std::wstring& Path() const { return FolderPath; }
    bool Protected() const override { return IsProtected; }
    std::int64_t FreeSpace(const std::wstring& Folder) override;
    // Lets the folder go without touching it (one given up for a picked folder).
    void Release() override;
    void Keep() override;
    // Empties and removes the folder, mark included, and then the folders made on the way to its
    // parent that are empty.
    std::wstring Remove() override;

private:
    void RemoveMadeOnTheWay();
    struct THandles;
    std::unique_ptr<THandles> Held;
    std::wstring FolderPath;
    // Folders made on the way to the parent, root first: removed with the folder when empty.
    std::vector<std::wstring> MadeOnTheWay;
    bool IsProtected = false;
};

// The working folder's parent: the /folder option, or the Windows folder's Temp (from the
// system, never from a variable the user can set).
std::wstring WorkingFolderParent(const TInstallerOptions& Options);

} // namespace CorvelInstaller
