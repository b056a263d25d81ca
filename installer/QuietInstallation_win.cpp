#include "QuietInstallation_win.h"
#include "TextConv.h"

#include "CorvelUtils.h"
#include "InstallationHost_win.h"
#include "WizardLogic.h"
#include "WorkingFolder.h"

namespace CorvelInstaller {

std::wstring WorkingFolderParent(const TInstallerOptions& Options)
{
    return Options.Folder ? *Options.Folder : CorvelUtils::LocalAppDataFolder();
}

int RunQuietInstallation(const TInstallerOptions& Options, TLogFile& LogFile)
{
    const bool DebugMode = Options.Debug;
    TLogLines Log(LogFile);
    Log.Add(DebugMode ? L"Info: installer is running in debug mode." : L"Info: installer is running in quiet mode.");
    const std::wstring ApplicationName = ApplicationNameFromPath(CorvelUtils::OwnExecutablePath());

    TWorkingFolder WorkingFolder;
    const std::wstring Folder =
        WorkingFolder.Choose(WorkingFolderIn(WorkingFolderParent(Options), ApplicationName), Log);
    if (Folder.empty()) {
        Log.Add(L"Error : directory for unpacking could not be created");
        return EXIT_STEP_FAILED;
    }
    Log.Add(L"Working folder: " + Folder);
    // Nobody is there to pick another folder: the run ends with its own exit code instead.
    if (!WorkingFolder.Protected()) {
        Log.Add(L"Error : " + UNPROTECTED_FOLDER_TEXT.substr(0, UNPROTECTED_FOLDER_TEXT.find(L" do you")));
        return EXIT_STEP_FAILED;
    }
    const std::int64_t FreeBytes = CorvelUtils::AppDiskGetFreeSpace(Folder);
    if (!HasEnoughFreeSpace(FreeBytes)) {
        Log.Add(L"Error : no free disk space for temp data! ( 4GB needed ): " + CorvelUtils::DecimalText(FreeBytes) +
                L" bytes free at " + Folder);
        if (!DebugMode)
            WorkingFolder.Remove();
        return EXIT_NOT_ENOUGH_SPACE;
    }

    TInstallationChoices Choices;
    Choices.Type = Options.Type.value_or(TInstallationType::Full);
    Choices.HyperV = Options.HyperV.value_or(THyperVChoice::DoNothing);
    Choices.UnattendedPackageLog = LogFile.Path() + L".msi.log";
    TInstallationHostWin Host(
        Log, [&](int Step, const std::wstring& Status) { Log.Add(StatusLine(Step, Status)); }, [] {});
    TInstallationEngine Engine(Host, Choices, Folder);
    const bool Completed = Engine.Run();
    if (DebugMode)
        WorkingFolder.Release();
    else if (const std::wstring Problem = WorkingFolder.Remove(); !Problem.empty())
        Log.Add(L"Error: " + Problem);
    return UnattendedExitCode(Completed, Choices.HyperV);
}

} // namespace CorvelInstaller
