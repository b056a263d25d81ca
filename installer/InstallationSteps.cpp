// The three installation steps: what the installer unpacks and runs for the user's choices.
#include "CorvelInstaller_Main.h"

#include "CorvelUtils.h"
#include "InstallationPlan.h"
#include "TextConv.h"
#include "WorkingFolder.h"

#include <stdexcept>

namespace CorvelInstaller {

using CorvelUtils::TStringList;

namespace {

// Raised by ResourceToFile for a name the installer does not carry.
class EResourceNotFound : public std::runtime_error {
public:
    EResourceNotFound() : std::runtime_error("Resource not found") {}
};

// Returns a copy of a resource as text. The length comes from SizeofResource, since resource data
// need not end in a zero. A failed lookup passes null down the chain, so the one check on Data
// covers finding, loading and locking.
std::string ResourceText(const wchar_t* Name)
{
    const HMODULE Module = GetModuleHandleW(nullptr);
    const HRSRC Info = FindResourceW(Module, Name, RT_RCDATA);
    const HGLOBAL Loaded = Info ? LoadResource(Module, Info) : nullptr;
    const void* Data = Loaded ? LockResource(Loaded) : nullptr;
    if (!Data)
        throw EResourceNotFound();
    return std::string(static_cast<const char*>(Data), SizeofResource(Module, Info));
}

} // namespace

// Runs however the step ends, also when an exception leaves it. After Fail, EndResult is false and
// the Cancel button is enabled, so the user can leave the wizard from a failed step.
TInstallerForm::TStepOutcome::~TStepOutcome()
{
    if (!EndResult)
        Form.SetEnabled(IdButtonCancel, true);
}

// The result is false every time, so a step can show its text and end in one statement: return
// Fail(...).
bool TInstallerForm::TStepOutcome::Fail(const std::wstring& Text)
{
    Form.SetNextStatus(-1, Text);
    EndResult = false;
    return false;
}

void TInstallerForm::ResourceToFile(const std::wstring& ResourceName, const std::wstring& FileName,
                                    CorvelUtils::TStrings& Output)
{
    // The null module handle stands for the running executable, whose resources hold the payloads.
    // Their memory belongs to the loaded image and is not freed here.
    const HMODULE Module = GetModuleHandleW(nullptr);
    const HRSRC Info = FindResourceW(Module, ResourceName.c_str(), RT_RCDATA);
    const HGLOBAL Loaded = Info ? LoadResource(Module, Info) : nullptr;
    const void* Data = Loaded ? LockResource(Loaded) : nullptr;
    if (!Data) {
        // The missing name is logged here because the exception does not carry it, and the callers
        // catch it without looking at it.
        Output.Add(L"Error: could not find resource " + ResourceName);
        throw EResourceNotFound();
    }
    // Read in place from the loaded image; the resource is never copied whole.
    CorvelUtils::TBytesStream ResourceStream(Data, SizeofResource(Module, Info));
    CorvelUtils::StreamSaveToFile(ResourceStream, FileName, Output);
}

// Returns true when the wizard may go on, also when there was nothing to do. Both the full and the
// minimal configuration need VirtualBox and the machines. Status numbers run on through the three
// steps: 1 to 8 here, 9 to 11 for the starter, 12 and 13 for Hyper-V. With VirtualBox present, 2
// to 5 are skipped.
bool TInstallerForm::InstallationBuildInVBox()
{
    if (!IsChecked(IdRadioButtonConfigFull) && !IsChecked(IdRadioButtonConfigMinimal))
        return true;

    TStepOutcome Outcome(*this);
    auto Fail = [&](const std::wstring& Text) { return Outcome.Fail(Text); };
    std::wstring CurrentVBoxManagePath;
    // Works on CurrentVBoxManagePath by reference, as the later listing and import commands are
    // built from that path. The cause is logged here and the exception passed on, so each caller
    // can show its own short text.
    auto FindVBoxManage = [&] {
        try {
            return CorvelUtils::EnsureExePath(CurrentVBoxManagePath, DEFAULT_VBOXMANAGE_PATH);
        } catch (const std::exception& E) {
            OutputLines.Add(L"Error: " + CorvelUtils::Utf8ToWide(E.what()));
            throw;
        }
    };

    SetNextStatus(1, L"Checking if VirtualBox is already installed...");
    bool Found = false;
    try {
        Found = FindVBoxManage();
    } catch (...) {
        return Fail(L"A critical error occurred while looking for VirtualBox.");
    }

    if (!Found) {
        SetNextStatus(2, L"Unpacking VC++ Redistributable installer...");
        try {
            ResourceToFile(L"VCREDIST", UnpackPath + L"vcredist.exe", OutputLines);
        } catch (...) {
            return Fail(L"VC++ Redistributable installer could not be unpacked.");
        }

        SetNextStatus(3, L"Installing VC++ Redistributable...");
        // Starts at 1, which VcRedistSuccess does not accept, so a run that never sets the code
        // counts as failed. The code decides here, not the result of Execute, because 1638 and
        // 3010 also mean the runtime is in place.
        std::uint32_t ExitCode = 1;
        try {
            CorvelUtils::Execute(VcRedistCommand(UnpackPath), OutputLines, ExitCode);
        } catch (...) {
            return Fail(L"A critical error occurred while installing the VC++ Redistributable.");
        }
        const auto Meaning = VcRedistSuccess(ExitCode);
        if (!Meaning)
            return Fail(L"VC++ Redistributable installation failed.");
        OutputLines.Add(L"Info: the VC++ Redistributable installer ended with exit code " + std::to_wstring(ExitCode) +
                        L": " + *Meaning + L".");

        SetNextStatus(4, L"Unpacking VirtualBox installer...");
        try {
            ResourceToFile(L"VBOX", UnpackPath + L"vbox.exe", OutputLines);
        } catch (...) {
            return Fail(L"VirtualBox installer could not be unpacked.");
        }

        SetNextStatus(5, L"Installing VirtualBox...");
        bool ExecuteSuccess = false;
        try {
            ExecuteSuccess = CorvelUtils::Execute(VirtualBoxInstallerCommand(UnpackPath), OutputLines);
        } catch (...) {
            return Fail(L"A critical error occurred while installing VirtualBox.");
        }
        if (!ExecuteSuccess)
            return Fail(L"VirtualBox installation failed.");
        // A successful exit is not taken as proof: VBoxManage has to be found now, since
        // everything below runs it.
        try {
            Found = FindVBoxManage();
        } catch (...) {
            return Fail(L"A critical error occurred while looking for VirtualBox.");
        }
        if (!Found)
            return Fail(L"VirtualBox could not be installed.");
    }

    SetNextStatus(6, L"Detecting already existing Corvel VMs.");
    // A list of its own, so that only this listing is searched for machines and not the earlier
    // lines in OutputLines. Its lines are copied to the log afterwards.
    TStringList Output;
    try {
        CorvelUtils::Execute(ListVmsCommand(CurrentVBoxManagePath), Output); // a failed listing is searched as it is
    } catch (...) {
        return Fail(L"A critical error occurred while getting a list of VMs from VirtualBox.");
    }
    std::wstring MachineList;
    for (std::size_t I = 0; I < Output.Count(); ++I) {
        OutputLines.Add(Output.Get(I));
        // The break goes before every line but the first: "a" and "b" become "a\r\nb", with none
        // at the end.
        MachineList += (I ? L"\r\n" : L"") + Output.Get(I);
    }
    // With a Corvel machine already listed, the appliance is neither unpacked nor imported again.
    if (ListsCorvelMachine(MachineList))
        return true;

    SetNextStatus(7, L"Unpacking Corvel ova...");
    try {
        CorvelUtils::TFileStream ExeFileStream(CorvelUtils::OwnExecutablePath());
        // The appliance is read from the installer's own file, not from a resource; the OVAINFO
        // text and the file's size give its position. A missing OVAINFO throws and ends in the
        // handler below.
        const TAppliancePosition Position = AppliancePosition(ResourceText(L"OVAINFO"), ExeFileStream.Size());
        if (!Position.Problem.empty()) {
            OutputLines.Add(L"Error: " + Position.Problem);
            return Fail(L"Failed to unpack Corvel ova.");
        }
        // A newly opened stream stands at the start of the executable, so it has to be moved to
        // the appliance before it is saved.
        ExeFileStream.Seek(Position.Offset);
        CorvelUtils::StreamSaveToFile(ExeFileStream, UnpackPath + L"corvel.ova", OutputLines);
    } catch (const std::exception& E) {
        OutputLines.Add(L"Error: the appliance could not be read from the installer: " +
                        CorvelUtils::Utf8ToWide(E.what()));
        return Fail(L"Failed to unpack Corvel ova.");
    }

    SetNextStatus(8, L"Installing Corvel-Gateway and Corvel-Workstation.");
    bool ImportSuccess = false;
    try {
        // ImportCommand is given only the folder, so the name corvel.ova used for saving must
        // agree with the one it imports.
        ImportSuccess = CorvelUtils::Execute(ImportCommand(CurrentVBoxManagePath, UnpackPath), OutputLines);
    } catch (...) {
        return Fail(L"A critical error occurred while installing Corvel virtual machines.");
    }
    if (!ImportSuccess)
        return Fail(L"Corvel virtual machine installation failed.");
    return true;
}

// Only the full configuration includes the starter; for the others the step succeeds at once, with
// no status shown.
bool TInstallerForm::InstallationBuildInStarter()
{
    if (!IsChecked(IdRadioButtonConfigFull))
        return true;

    TStepOutcome Outcome(*this);
    auto Fail = [&](const std::wstring& Text) { return Outcome.Fail(Text); };
    std::wstring CurrentCorvelStarterPath;
    // The return value says whether the search itself worked, and Found what it saw. A starter
    // that is absent is thus kept apart from a search that threw, which ends the step.
    auto FindStarter = [&](bool& Found) {
        try {
            Found = CorvelUtils::EnsureExePath(CurrentCorvelStarterPath, DEFAULT_CORVEL_STARTER_PATH);
            return true;
        } catch (const std::exception& E) {
            OutputLines.Add(L"Error: " + CorvelUtils::Utf8ToWide(E.what()));
            return false;
        }
    };

    SetNextStatus(9, L"Checking if Corvel-Starter is already installed...");
    bool Found = false;
    if (!FindStarter(Found))
        return Fail(L"A critical error occurred while looking for Corvel-Starter.");
    // Any starter found is kept; its version is not compared here.
    if (Found)
        return true;

    SetNextStatus(10, L"Unpacking Corvel-Starter installer...");
    try {
        ResourceToFile(L"STARTER", UnpackPath + L"CorvelStarter.msi", OutputLines);
    } catch (...) {
        return Fail(L"Corvel-Starter installer could not be unpacked.");
    }

    SetNextStatus(11, L"Installing Corvel-Starter...");
    bool ExecuteSuccess = false;
    try {
        // This command has no /qn, so the package shows its own dialogs and the step waits on the
        // user's answers there.
        ExecuteSuccess = CorvelUtils::Execute(StarterPackageCommand(UnpackPath), OutputLines);
    } catch (...) {
        return Fail(L"A critical error occurred while installing Corvel-Starter.");
    }
    if (!ExecuteSuccess)
        return Fail(L"Corvel-Starter installation failed.");
    if (!FindStarter(Found))
        return Fail(L"A critical error occurred while looking for Corvel-Starter.");
    if (!Found)
        return Fail(L"Corvel-Starter could not be installed.");
    return true;
}

bool TInstallerForm::InstallationBuildInHyperV()
{
    // Independent of the chosen configuration. Only two buttons are read: with neither checked,
    // HyperVScriptFor picks the undo script.
    const auto Script = HyperVScriptFor(IsChecked(IdRadioButtonHyperVDoNothing), IsChecked(IdRadioButtonHyperVDisable));
    if (!Script)
        return true;

    TStepOutcome Outcome(*this);
    auto Fail = [&](const std::wstring& Text) { return Outcome.Fail(Text); };

    SetNextStatus(12, L"Unpacking " + Script->Type + L" script.");
    try {
        // Resource and File come from the same choice, and the command below is built from the
        // same folder and File, so what is unpacked is what runs.
        ResourceToFile(Script->Resource, UnpackPath + Script->File, OutputLines);
    } catch (...) {
        return Fail(L"'" + Script->File + L"' could not be unpacked.");
    }

    SetNextStatus(13, L"Running " + Script->Type + L" script.");
    bool ExecuteSuccess = false;
    try {
        ExecuteSuccess = CorvelUtils::Execute(HyperVScriptCommand(UnpackPath, Script->File), OutputLines);
    } catch (...) {
        return Fail(L"A critical error occurred while running the " + Script->Type + L".");
    }
    if (!ExecuteSuccess)
        return Fail(L"The " + Script->Type + L" script failed.");
    return true;
}

} // namespace CorvelInstaller
