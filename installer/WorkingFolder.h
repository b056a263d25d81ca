#pragma once
// The installer's working folder: made by the installer itself, already protected and owned by
// the Administrators group, marked as its own, held open for the whole run so that it cannot
// be renamed or replaced, and emptied and removed through handles without ever following a
// link. Operations answer with an empty text on success, else with a sentence for the log.
#include "CommandLineOptions.h"
#include "StartUpSession.h"
#include "WizardLogic.h"

#include <memory>
#include <string>

namespace CorvelInstaller {

class TWorkingFolder final : public TStartUpFolders {
public:
    TWorkingFolder();
    ~TWorkingFolder() override;
    TWorkingFolder(const TWorkingFolder&) = delete;
    TWorkingFolder& operator=(const TWorkingFolder&) = delete;

    // Takes Folder (with its trailing delimiter): makes it when missing; when it exists and
    // carries the installer's mark, holds it and empties it. A folder without the mark, a link
    // or a file is never touched.
    TFolderUse Use(const std::wstring& Folder);
    // Takes UnpackPath, or the first fresh folder beside it that can be had, and writes to Log
    // what was left alone and the last problem met. The folder taken, or empty.
    std::wstring Take(const std::wstring& UnpackPath, CorvelUtils::TStrings& Log) override;
    const std::wstring& Path() const { return FolderPath; }
    bool Protected() const override { return IsProtected; }
    std::int64_t FreeSpace(const std::wstring& Folder) override;
    // Lets the folder go without touching it (one given up for a picked folder).
    void Release() override;
    // Empties and removes the folder, mark included.
    std::wstring Remove() override;

private:
    struct THandles;
    std::unique_ptr<THandles> Held;
    std::wstring FolderPath;
    bool IsProtected = false;
    std::wstring LastProblem;
};

// The working folder's parent: the /folder option, or the user's local application-data folder.
std::wstring WorkingFolderParent(const TInstallerOptions& Options);

} // namespace CorvelInstaller
