#pragma once
// The installation run's host on Windows: the installation's own needs (the installer's payloads
// and its own file, the starter's package, the store, Corvel's folder and its entry in the
// installed apps), beside the machine host both elevated programs share.
#include "ElevatedRun_win.h"
#include "InstallationEngine.h"
#include "MachineHost_win.h"

namespace CorvelInstaller {

// The installation's own part; what both elevated programs reach of the machine is the machine
// host's, which the engine is given beside this one.
class TInstallationHostWin final : public TInstallationHost {
public:
    explicit TInstallationHostWin(TMachineHostWin& Machine) : Machine(Machine) {}

    std::optional<std::wstring> RegisteredStarterPath() override;
    std::optional<std::wstring> RegisteredStarterVersion() override;
    bool UnpackPayload(const std::wstring& ResourceName, const std::wstring& FileName) override;
    std::string PayloadText(const std::wstring& ResourceName) override;
    std::unique_ptr<CorvelUtils::TStream> OpenInstallerFile() override;
    std::unique_ptr<CorvelUtils::TStream> OpenCompanionFile() override;
    std::wstring CompanionFilePath() override;
    TCompanionLook LookAtCompanion(const std::wstring& Path) override;
    std::unique_ptr<THashing> StartHashing(std::unique_ptr<CorvelUtils::TStream> Source) override;
    bool SaveStream(CorvelUtils::TStream& Source, const std::wstring& FileName) override;
    std::unique_ptr<TDigest> NewSha256() override;
    bool DeleteWrittenFile(const std::wstring& FileName) override;
    std::unique_ptr<CorvelUtils::TStream> OpenWrittenFile(const std::wstring& FileName) override;
    std::optional<std::uint64_t> FreeBytesAt(const std::wstring& Folder) override;
    bool LetDesktopUserRead(const std::wstring& FileName) override;
    bool PrepareStore(const std::wstring& Folder) override;
    bool WriteStoreRecord(const CorvelFacts::TStoreRecord& Record) override;
    bool MakeCorvelFolder(const std::wstring& Folder) override;
    std::uint64_t FileBytes(const std::wstring& Path) override;
    bool WriteUninstallEntry(const std::vector<TEntryValue>& Values) override;
    std::optional<std::size_t> CancelPendingDeletes(const std::wstring& Folder) override;
    std::wstring ProgramFileVersion(const std::wstring& Path) override;

private:
    CorvelUtils::TStrings& Log() { return Machine.Log(); }

    TMachineHostWin& Machine;
};

// Whether the running installer is whole (the check at start-up, before anything is unpacked):
// its own file cheaply, and a companion file it names in full.
TStartUpCheck CheckOwnInstallerFile();

// The companion file beside the running installer.
std::wstring OwnCompanionPath();

} // namespace CorvelInstaller
