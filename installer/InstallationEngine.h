#pragma once
// The installation run without the window: the three installation steps, decided from the
// user's choices and carried out through a small host that reaches the machine. The window
// supplies the real host; tests supply a fake one.
#include "CorvelStream.h"
#include "ExecuteCore.h"
#include "StageRunner.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace CorvelInstaller {

enum class TInstallationType { Full, Minimal, None };
enum class THyperVChoice { DoNothing, Disable, ReEnable };

// The user's choices, read once when the run starts.
struct TInstallationChoices {
    TInstallationType Type = TInstallationType::Full;
    THyperVChoice HyperV = THyperVChoice::DoNothing;
    // An unattended run: the starter's package installs without its dialogs, logging into the
    // working folder, and its log is kept in the run's own log.
    bool Unattended = false;
};

// A SHA-256 digest of the bytes given to Update, in lower-case hex when finished.
class TDigest {
public:
    virtual ~TDigest() = default;
    virtual void Update(const void* Data, std::size_t Count) = 0;
    virtual std::string HexDigest() = 0;
};

// What the run needs of the machine and of the window. Operations that raise are turned into
// the stage's failure text by the engine.
class TInstallationHost : public TRunHost {
public:
    // What the installer may trust on this machine: the 64-bit Program Files folder, the folder
    // VirtualBox's installer recorded, the file Windows Installer registered for the starter.
    virtual std::wstring ProgramFilesFolder() = 0;
    virtual std::optional<std::wstring> VirtualBoxInstallDir() = 0;
    virtual std::optional<std::wstring> RegisteredStarterPath() = 0;
    virtual bool FileExists(const std::wstring& Path) = 0;
    virtual bool FolderExists(const std::wstring& Path) = 0;
    // Writes the named payload to FileName, logging the outcome; false when the file could not
    // be written whole. Raises when the installer does not carry the payload.
    virtual bool UnpackPayload(const std::wstring& ResourceName, const std::wstring& FileName) = 0;
    // A payload read in memory; raises when the installer does not carry it.
    virtual std::string PayloadText(const std::wstring& ResourceName) = 0;
    // Runs a command line with its framed output in Output; true exactly on exit code 0.
    // Raises when the program cannot be started.
    virtual bool Run(const std::wstring& CommandLine, CorvelUtils::TStrings& Output, std::uint32_t& ExitCode) = 0;
    // The same for VBoxManage: as the signed-in desktop user, whose VirtualBox the machines
    // belong to, not with the installer's administrator rights.
    // OutputSeen, when given, sees the output as it arrives.
    virtual bool RunAsUser(const std::wstring& CommandLine, CorvelUtils::TStrings& Output, std::uint32_t& ExitCode,
                           const CorvelUtils::TOutputSeen& OutputSeen = {}) = 0;
    // The installer's own file, for the appended appliance; raises when it cannot be opened.
    virtual std::unique_ptr<CorvelUtils::TStream> OpenInstallerFile() = 0;
    // The companion file beside the installer, for an appliance too large to append; raises when
    // it cannot be opened.
    virtual std::unique_ptr<CorvelUtils::TStream> OpenCompanionFile() = 0;
    // Copies Source from its position to its end into FileName, logging the outcome; false
    // when the file could not be written whole.
    virtual bool SaveStream(CorvelUtils::TStream& Source, const std::wstring& FileName) = 0;
    // A new SHA-256 digest; raises when the system cannot make one.
    virtual std::unique_ptr<TDigest> NewSha256() = 0;
    // Removes a file this run wrote and must not leave behind; false when it could not.
    virtual bool DeleteWrittenFile(const std::wstring& FileName) = 0;
    // Adds the text of a log that a program wrote to the run's log; says so when there is none.
    virtual void KeepLogText(const std::wstring& FileName) = 0;
};

class TInstallationEngine {
public:
    // UnpackPath ends with a path delimiter.
    TInstallationEngine(TInstallationHost& Host, const TInstallationChoices& Choices, std::wstring UnpackPath);

    // The three steps: each true when done or when the choices give it nothing to do; false
    // after it has reported its failure and enabled Cancel.
    bool InstallationBuildInVBox();
    bool InstallationBuildInStarter();
    bool InstallationBuildInHyperV();
    // The steps in order and the completion line; true when the run completed.
    bool InstallationBuildIn();
    // InstallationBuildIn, with anything that still escapes it reported as a failed stage.
    bool Run();

    // A run that found everything it was to install already there and changed nothing.
    bool FoundEverythingInstalled() const { return Choices.Type != TInstallationType::None && !Changed; }

    // Windows needs a restart once a Hyper-V script ran or a program the run started asked for
    // one: the completion page recommends it and an unattended run's exit code says so.
    bool RecommendsReboot() const { return Choices.HyperV != THyperVChoice::DoNothing || RestartAsked; }

private:
    template <class TAction>
    bool RunStage(const TInstallationStage& Stage, TAction&& Action)
    {
        return Stages.RunStage(Stage, std::forward<TAction>(Action));
    }
    // The first candidate that exists, or empty.
    std::wstring FirstExisting(const std::vector<std::wstring>& Candidates);
    bool UnpackAppliance();
    // What an interrupted import left in the user's machine folder, VirtualBox not knowing it:
    // the folder in the way, or empty.
    std::wstring LeftoverMachineFolder(const std::wstring& VBoxManagePath);
    // Runs a Windows Installer based program, whose "done, restart needed" is a success too.
    bool RunInstaller(const std::wstring& CommandLine);

    TInstallationHost& Host;
    TStageRunner Stages;
    const TInstallationChoices Choices;
    const std::wstring UnpackPath;
    bool RestartAsked = false;
    bool Changed = false; // something was installed, imported or run
};

} // namespace CorvelInstaller
