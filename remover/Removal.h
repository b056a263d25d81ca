#pragma once
// Removing Corvel, decided without Windows: the removal takes away what Corvel put on the PC
// (the starter's package, the machines when asked, the store, Corvel's folder and its entry in
// the installed apps) and leaves VirtualBox and the VC++ runtime, which other programs may use.
// The machines go only when asked, as their user.
#include "MachineHost.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CorvelInstaller {

// "Step n / 5 : text", "Error : text" for anything else.
constexpr int REMOVAL_STEPS = 5;
std::wstring RemovalStatusLine(int Step, const std::wstring& Status);

inline const std::wstring REMOVED_TEXT = L"Corvel has been removed.";
inline const std::wstring WHAT_STAYS_LINE =
    L"Info: VirtualBox and the Microsoft Visual C++ runtime stay installed: other programs may use them.";
// The removal window's last line once Corvel is gone: what stays, the machines deleted and those
// kept, whether Windows finishes the removal when it restarts, and where the log is.
std::wstring RemovedText(bool RestartPending, const std::vector<std::wstring>& Deleted,
                         const std::vector<std::wstring>& Kept, const std::wstring& LogFile);
// The question before a running machine is turned off to be deleted.
std::wstring TurnOffToDeleteQuestion(const std::wstring& Machine);

struct TRemovalChoices {
    bool DeleteMachines = false; // the signed-in user's two machines and their disks
    bool Unattended = false;
    // Asked before a running machine is turned off to be deleted (what was not saved in it is
    // lost); false keeps that machine. None (an unattended removal, where the administrator asked
    // for the deletion): it is turned off, and the log says so.
    std::function<bool(const std::wstring& Machine)> TurnOffRunning = {};
};

// What the removal finds on the PC before it changes anything.
struct TRemovalFacts {
    std::optional<std::wstring> StarterProductCode; // the starter's package, when installed
    TDesktopFacts Desktop;                          // whose machines they are
    std::wstring VBoxManage;                        // where only administrators put it; empty: none
    std::wstring CorvelFolder;                      // Corvel's folder, with its delimiter
    std::wstring StoreFolder;                       // the appliance store, with its delimiter
};

// What the machines' stage does.
enum class TMachinesAction {
    NotAsked,     // the box was not ticked: the stage does not run, the log says they stay
    Delete,       // as the person at the desktop, through the trusted VBoxManage
    NoVirtualBox, // nothing to delete
    LeftToUsers,  // nobody they could be deleted as: the rest goes, the run fails at its end
};

// The removal's stages in order, decided from the choices and the facts alone.
struct TRemovalPlan {
    std::optional<std::wstring> StarterProductCode; // step 1: removed, or said to be absent
    TMachinesAction Machines = TMachinesAction::NotAsked;
    std::wstring MachinesWhy;    // whose machines, or why no one's (WhoseMachines)
    std::wstring VBoxManage;     // for Delete
    std::wstring MachinesOwner;  // the person at the desktop, DOMAIN\\name
    std::wstring StoreFolder;    // step 3
    std::wstring RemovalProgram; // step 4, with the entry: the program below Corvel's folder
    std::wstring CorvelFolder;   // removed when empty
};
TRemovalPlan PlanRemoval(const TRemovalChoices& Choices, const TRemovalFacts& Facts);

class TRemovalEngine {
public:
    // UnpackPath: the run's working folder, with its delimiter (the package's log goes there).
    TRemovalEngine(TMachineHost& Host, const TRemovalChoices& Choices, std::wstring UnpackPath);
    // Every step in order, then the completion line; true when Corvel is gone. After a failure
    // the log says what is left.
    bool Run();
    // Something of Corvel goes only when Windows restarts (a file in use, the package's removal).
    bool RestartPending() const { return PendingRestart; }
    // Windows Installer was busy with another installation: the removal may succeed when run
    // again later.
    bool MetAnotherInstallation() const { return AnotherInstallation; }
    const std::vector<std::wstring>& DeletedMachines() const { return Deleted; }
    const std::vector<std::wstring>& KeptMachines() const { return Kept; }

private:
    template <class TAction>
    bool RunStage(const TInstallationStage& Stage, TAction&& Action)
    {
        return Stages.RunStage(Stage, std::forward<TAction>(Action));
    }
    TRemovalFacts Gather();
    bool RemoveStarter(const std::wstring& ProductCode);
    // The machines' stage as planned; false stops the removal.
    bool DeleteMachines(const TRemovalPlan& Plan);
    bool RemoveEntry(const TRemovalPlan& Plan);
    // Deletes one registered machine, powered off first; VirtualBox may hold it for a moment
    // after the power-off.
    bool DeleteMachine(const std::wstring& VBoxManagePath, const std::wstring& Name, bool Running);
    void SayWhatIsLeft(int FailedStep);

    TMachineHost& Host;
    TStageRunner Stages;
    const TRemovalChoices Choices;
    const std::wstring UnpackPath;
    bool PendingRestart = false;
    bool AnotherInstallation = false;
    std::vector<std::wstring> Deleted, Kept;
};

// The removal's package command line: the starter's package by its product code, quietly, with
// its log. (VBoxManage's command lines are VBoxManageCommands.h's.)
std::wstring StarterRemovalCommand(const std::wstring& ProductCode, const std::wstring& PackageLog);

} // namespace CorvelInstaller
