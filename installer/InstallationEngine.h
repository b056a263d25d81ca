#pragma once
// The installation run without the window: the stages PlanInstallation orders from the user's
// choices and what the run finds, carried out one by one through the two small hosts that reach
// the machine. The window supplies the real hosts; tests supply a fake one.
#include "ApplianceStore.h"
#include "CorvelStream.h"
#include "ExecuteCore.h"
#include "InstallationPlan.h"
#include "MachineHost.h"
#include "PathText.h"
#include "StageRunner.h"
#include "UninstallEntry.h"

#include <cstdint>
#include <functional>
#include <memory>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace CorvelInstaller {

// A SHA-256 digest of the bytes given to Update, in lower-case hex when finished.
class TDigest {
public:
    virtual ~TDigest() = default;
    virtual void Update(const void* Data, std::size_t Count) = 0;
    virtual std::string HexDigest() = 0;
};

// The SHA-256 of a whole stream, made on a thread of its own while the run goes on. It holds the
// stream (and with it whatever the stream keeps out) until it is destroyed; destroying it before
// the end stops the reading.
class THashing {
public:
    virtual ~THashing() = default;
    // Waits until the whole stream is read, keeping the window alive and telling Progress the
    // percentage read as it goes; the digest in lower-case hex. Raises what the reading raised.
    virtual std::string Wait(const std::function<void(int)>& Progress) = 0;
};

// What the run learns of the appliance beside the installer, opened as the person the machines are
// for. VirtualBox's service opens the path it is given again, by name: the bytes it reads are the
// bytes hashed through the held stream only when that name leads to the held file and nowhere
// else, whoever re-points what.
struct TCompanionLook {
    std::unique_ptr<CorvelUtils::TStream> Stream; // none when the person cannot open it
    bool DiskFile = false;                        // a file on a disk, not a device, a pipe or a folder
    bool LocalVolume = false;                     // on one of this PC's own fixed drives, not another computer's
    bool LinkOnTheWay = false;                    // the file or a folder on its way is a link (any reparse point)
    std::wstring FinalPath;                       // where its handle really is
};
// Empty when the appliance beside the installer may be imported where it lies, given to
// VBoxManage as Path; otherwise why it is copied instead. Not for a file that could not be opened.
std::wstring CompanionNotInPlaceBecause(const TCompanionLook& Look, const std::wstring& Path);

// What the installation needs of the machine besides what both elevated programs need (the
// machine host): the installer's payloads and its own file, the starter's package, the store,
// Corvel's folder and its entry in the installed apps.
class TInstallationHost {
public:
    virtual ~TInstallationHost() = default;
    // The file Windows Installer registered for the starter.
    virtual std::optional<std::wstring> RegisteredStarterPath() = 0;
    // The version of the starter's package installed for the machine ("2.0.0"), when there is one.
    virtual std::optional<std::wstring> RegisteredStarterVersion() = 0;
    // Writes the named payload to FileName, logging the outcome; false when the file could not
    // be written whole. Raises when the installer does not carry the payload.
    virtual bool UnpackPayload(const std::wstring& ResourceName, const std::wstring& FileName) = 0;
    // A payload read in memory; raises when the installer does not carry it.
    virtual std::string PayloadText(const std::wstring& ResourceName) = 0;
    // The installer's own file, for the appended appliance; raises when it cannot be opened.
    virtual std::unique_ptr<CorvelUtils::TStream> OpenInstallerFile() = 0;
    // The companion file beside the installer, for an appliance too large to append, open so that
    // nobody may write, rename or delete it while the stream lives; raises when it cannot be
    // opened so.
    virtual std::unique_ptr<CorvelUtils::TStream> OpenCompanionFile() = 0;
    // The companion file's path.
    virtual std::wstring CompanionFilePath() = 0;
    // Opens the file at Path for reading as whoever this program acts as now (the desktop user,
    // inside AsDesktopUser), so that nobody may write, rename or delete it while the stream lives,
    // never through a link at its own name, and says where it lies (TCompanionLook).
    virtual TCompanionLook LookAtCompanion(const std::wstring& Path) = 0;
    // Copies Source from its position to its end into FileName, logging the outcome; false
    // when the file could not be written whole.
    virtual bool SaveStream(CorvelUtils::TStream& Source, const std::wstring& FileName) = 0;
    // Starts hashing Source from its position to its end beside the run.
    virtual std::unique_ptr<THashing> StartHashing(std::unique_ptr<CorvelUtils::TStream> Source) = 0;
    // A new SHA-256 digest; raises when the system cannot make one.
    virtual std::unique_ptr<TDigest> NewSha256() = 0;
    // Removes a file this run wrote and must not leave behind; false when it could not.
    virtual bool DeleteWrittenFile(const std::wstring& FileName) = 0;
    // Opens a file the run wrote, for reading; raises when it cannot.
    virtual std::unique_ptr<CorvelUtils::TStream> OpenWrittenFile(const std::wstring& FileName) = 0;
    // The free bytes of the drive that holds Folder (or its nearest existing parent); nothing
    // when they cannot be learnt.
    virtual std::optional<std::uint64_t> FreeBytesAt(const std::wstring& Folder) = 0;
    // Lets the desktop user's account, and no one else beyond those who could already, read a
    // file of the protected working folder; false when it could not.
    virtual bool LetDesktopUserRead(const std::wstring& FileName) = 0;
    // Makes the store's folder (ends with a delimiter) ready for a new copy: its record
    // forgotten first, the folder made, an earlier copy removed. False when it could not.
    virtual bool PrepareStore(const std::wstring& Folder) = 0;
    // Records the stored copy where only administrators write; false when it could not.
    virtual bool WriteStoreRecord(const CorvelFacts::TStoreRecord& Record) = 0;
    // Corvel's own folder below Program Files (ends with a delimiter), made when missing; false
    // when it is not a plain folder afterwards.
    virtual bool MakeCorvelFolder(const std::wstring& Folder) = 0;
    // A file's size in bytes; 0 when it does not exist.
    virtual std::uint64_t FileBytes(const std::wstring& Path) = 0;
    // Corvel's entry in Windows' installed apps (HKLM, 64-bit view), written whole.
    virtual bool WriteUninstallEntry(const std::vector<TEntryValue>& Values) = 0;
    // The file version a program carries in its version resource ("7.1.4"), read without running
    // it; empty when it has none.
    virtual std::wstring ProgramFileVersion(const std::wstring& Path) = 0;
    // Cancels what Windows was to delete in Folder (with its delimiter) when it next starts;
    // how many deletes were cancelled, nothing when the list could not be read or written.
    virtual std::optional<std::size_t> CancelPendingDeletes(const std::wstring& Folder) = 0;
};

class TInstallationEngine {
public:
    // Machine: what both elevated programs reach of the machine; Host: the installation's own.
    // UnpackPath ends with a path delimiter.
    TInstallationEngine(TMachineHost& Machine, TInstallationHost& Host, const TInstallationChoices& Choices,
                        std::wstring UnpackPath);
    // One object that is both (the tests' fake machine).
    template <class TBoth>
    TInstallationEngine(TBoth& Both, const TInstallationChoices& Choices, std::wstring UnpackPath)
        : TInstallationEngine(static_cast<TMachineHost&>(Both), static_cast<TInstallationHost&>(Both), Choices,
                              std::move(UnpackPath))
    {
    }

    // The plan's stages in order and the completion line; true when the run completed, false
    // after a stage has reported its failure and enabled Cancel.
    bool InstallationBuildIn();
    // InstallationBuildIn, with anything that still escapes it reported as a failed stage.
    bool Run();

    // A run that found everything it was to install already there and changed nothing.
    bool FoundEverythingInstalled() const { return Choices.Type != TInstallationType::None && !Changed; }

    // Windows needs a restart once a Hyper-V script changed its settings or a program the run
    // started asked for one: the completion page recommends it and an unattended run's exit code
    // says so.
    bool RecommendsReboot() const { return HyperVChanged || RestartAsked; }
    // A program the run started ended with Windows Installer's "another installation is in
    // progress" (1618): the run may succeed when tried again later.
    bool MetAnotherInstallation() const { return AnotherInstallation; }
    // The account whose VirtualBox the machines were imported into by this run; empty when none.
    const std::wstring& MachinesSetUpFor() const { return MachinesOwner; }
    // The appliance was kept on the PC: each of its users sets the machines up from the starter.
    bool KeptForEachUser() const { return ApplianceKept; }
    // The installed starter a full installation found or installed; empty otherwise.
    const std::wstring& InstalledStarter() const { return StarterFound; }

private:
    template <class TAction>
    bool RunStage(const TInstallationStage& Stage, TAction&& Action)
    {
        return Stages.RunStage(Stage, std::forward<TAction>(Action));
    }
    // One stage of the plan: true when it is done, false after it has reported its failure.
    bool Apply(TInstallationAction Action, const TInstallationPlan& Plan);
    // VBoxManage as found, or as installed by this run.
    std::wstring VBoxManagePath() const;
    // The file the machines are imported from, by the plan's source.
    std::wstring ImportedAppliance(const TInstallationPlan& Plan);
    bool InstallTheRuntime();
    // Step 6: whether the person's VirtualBox lists Corvel's machines (Found.Listing).
    bool ListTheMachines(const TMachinesPlan& Whose);
    // The person's machine folder and what an interrupted import left there (Found.MachineFolder).
    void FindTheMachineFolder();
    bool ImportTheMachines(const TInstallationPlan& Plan);
    bool InstallTheStarter();
    bool RunTheHyperVScript(const THyperVScript& Script);
    // Leaves the removal program below Program Files and Corvel's entry in the installed apps.
    bool RegisterTheRemoval();
    // Copies the appliance to Target, checking it against the build's record; its SHA-256 goes
    // to ApplianceSha256.
    bool UnpackAppliance(const std::wstring& Target);
    // For an appliance beside the installer that the person the machines are for may read where
    // it lies: opens it against changes and starts its hash beside the run (CompanionHashing),
    // or notes why it cannot be used there (CompanionProblem). The log says which.
    void StartCheckingCompanion(const TDesktopFacts& Desktop);
    // Step 7 for the appliance imported where it lies: its hash waited for and compared.
    bool CheckCompanionInPlace();
    std::wstring StoreFolder() { return ApplianceStoreFolder(Machine); }
    // Unpacks the appliance into the store and records it there.
    bool KeepInStore();
    // The user's default machine folder as VirtualBox names it; empty, and said in the log, when
    // it does not.
    std::wstring MachineFolder();
    // What an interrupted import left in the machine folder, VirtualBox not knowing it: the
    // folder in the way, or empty.
    std::wstring LeftoverMachineFolder(const std::wstring& Folder);
    // Whether the VirtualBox found is older than Corvel's machines need, from VBoxManage --version
    // (or, with nobody at the desktop, the version its file carries) and the build's record; the
    // log says both versions and the decision.
    bool IsTooOld(const std::wstring& VBoxManagePath, TImportPlan Whose);
    // The desktop user's running machines, named for the log; empty when none.
    std::wstring RunningMachines(const std::wstring& VBoxManagePath);
    // Whether the machine folder's drive has room for the appliance's disks; the log says why not.
    // AsUser: the appliance is read as the desktop user (one beside the installer, in place).
    bool HasRoomFor(const std::wstring& Appliance, const std::wstring& Folder, bool AsUser);
    // Windows Installer runs no other installation, after a bounded wait; else the run is told so.
    // Program names the installer in the log when it fails.
    bool WindowsInstallerFree(const std::wstring& Program);
    // Runs a Windows Installer based program, whose "done, restart needed" is a success too.
    bool RunInstaller(const std::wstring& Program, const std::wstring& CommandLine);

    TMachineHost& Machine;
    TInstallationHost& Host;
    TStageRunner Stages;
    const TInstallationChoices Choices;
    const std::wstring UnpackPath;
    bool RestartAsked = false;
    bool HyperVChanged = false;
    bool AnotherInstallation = false;
    bool ApplianceKept = false;
    std::string ApplianceSha256;
    std::uint64_t ApplianceSize = 0;
    bool Changed = false; // something was installed, imported or run
    TInstallationFound Found;
    std::wstring MachinesOwner;
    std::wstring StarterFound;
    std::unique_ptr<THashing> CompanionHashing; // holds the appliance beside the installer
    std::wstring CompanionProblem;              // why it cannot be, once it was opened
    std::string CompanionSha256;                // as the build recorded it
};

} // namespace CorvelInstaller
