// Walks CorvelInstaller.exe through its pages as a user would and saves a picture of each
// page: the screenshots in docs/, and what `make run` shows when there is no display.
// With --removal, it shows the removal window of an installed Corvel instead and removes it,
// machines included.
//   installer_tour.exe OUTPUT_FOLDER [--hyperv-only | --removal] [--suffix TEXT] [-- INSTALLER ARGUMENTS]
#include "InstallerLayout.h"
#include "RemovalLayout.h"
#include "WindowDriver_win.h"

#include <windows.h>

#include <cstdio>
#include <string>

using namespace CorvelInstaller;
using namespace WinTest;

namespace {

std::wstring Folder, Suffix;
HWND Form = nullptr;

HWND C(int Id) { return FindControl(Form, Id); }

void Shot(const wchar_t* Name)
{
    Sleep(400); // let the last repaint reach the screen
    const std::wstring Path = Folder + Name + Suffix + L".bmp";
    if (!CaptureWindow(Form, Path))
        std::fwprintf(stderr, L"could not save %ls\n", Path.c_str());
    else
        std::wprintf(L"saved %ls\n", Path.c_str());
}

bool Step(int Id, const std::function<bool()>& Until)
{
    Click(C(Id));
    if (WaitUntil(Until, 60000))
        return true;
    std::fwprintf(stderr, L"the wizard did not react to control %d\n", static_cast<int>(Id));
    return false;
}

// The removal program the installation left, started as the installed apps' entry starts it.
int TourRemoval(const std::wstring& Bin)
{
    // The machines are deleted as the desktop's user, whom the shell names.
    const TDesktopShell Shell(Bin);
    TProgram Removal(L"C:\\Program Files\\Corvel\\CorvelUninstall.exe", L"/uninstall");
    Form = Removal.WaitForWindow(L"TRemovalForm");
    if (!Form) {
        std::fwprintf(stderr, L"the removal window did not appear\n");
        return 1;
    }
    Step(IdCheckBoxDeleteMachines, [] { return Checked(C(IdCheckBoxDeleteMachines)); });
    Shot(L"6-removal");
    if (!Step(IdButtonRemove,
              [] { return TextOf(C(IdLabelRemovalStatus)).rfind(L"Corvel has been removed.", 0) == 0; }))
        return 1;
    Shot(L"7-removed");
    Click(C(IdButtonRemovalCancel));
    return Removal.WaitForExit() == 0 ? 0 : 1;
}

} // namespace

int wmain(int Argc, wchar_t** Argv)
{
    if (Argc < 2) {
        std::fwprintf(stderr, L"usage: installer_tour OUTPUT_FOLDER [--hyperv-only] [--suffix TEXT] [-- ARGS]\n");
        return 2;
    }
    // Coordinates and pixels as the screen has them, whatever the DPI.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    Folder = Argv[1];
    if (Folder.back() != L'\\')
        Folder += L'\\';
    bool HyperVOnly = false, Removal = false;
    std::wstring Arguments;
    for (int I = 2; I < Argc; ++I) {
        const std::wstring A = Argv[I];
        if (A == L"--removal") {
            Removal = true;
        } else if (A == L"--hyperv-only") {
            HyperVOnly = true;
        } else if (A == L"--suffix" && I + 1 < Argc) {
            Suffix = Argv[++I];
        } else if (A == L"--") {
            for (++I; I < Argc; ++I)
                Arguments += (Arguments.empty() ? L"" : L" ") + std::wstring(Argv[I]);
        }
    }

    wchar_t Self[MAX_PATH];
    GetModuleFileNameW(nullptr, Self, MAX_PATH);
    std::wstring Exe = Self;
    const std::wstring Bin = Exe.substr(0, Exe.find_last_of(L'\\') + 1);
    if (Removal)
        return TourRemoval(Bin);
    Exe = Bin + L"CorvelInstaller.exe";
    // A Windows session always has the desktop's shell, whose user the machines are imported for.
    const TDesktopShell Shell(Bin);
    if (!Shell.Ready())
        std::fwprintf(stderr, L"the shell stand-in did not start: the machines are left to the starter\n");
    TProgram Installer(Exe, Arguments);
    Form = Installer.WaitForWindow(L"TInstallerForm");
    if (!Form) {
        std::fwprintf(stderr, L"the installer window did not appear\n");
        return 1;
    }
    auto OnPage = [](TControlId Page) { return Visible(C(Page)); };

    if (!HyperVOnly)
        Shot(L"1-license");
    if (!Step(IdCheckBoxLicense, [] { return Enabled(C(IdButtonNext)); }) ||
        !Step(IdButtonNext, [&] { return OnPage(IdTabSheetConfiguration) && Enabled(C(IdButtonNext)); }))
        return 1;
    if (!HyperVOnly)
        Shot(L"2-configuration");
    if (!Step(IdButtonNext, [&] { return OnPage(IdTabSheetHyperV) && Enabled(C(IdButtonNext)); }))
        return 1;
    Shot(L"3-hyperv");
    SendMessageW(C(IdHyperVScrollBox), WM_VSCROLL, SB_BOTTOM, 0);
    Shot(L"3-hyperv-bottom");
    if (HyperVOnly) {
        RequestClose(Form);
        if (HWND Q = Installer.WaitForWindow(L"", L"Exit Installer", 10000))
            Click(FindControl(Q, IDYES));
        return Installer.WaitForExit() == 0 ? 0 : 1;
    }

    Step(IdRadioButtonHyperVDisable, [] { return Checked(C(IdRadioButtonHyperVDisable)); });
    Click(C(IdButtonNext));
    if (!WaitUntil([&] { return OnPage(IdTabSheetInstallation); }))
        return 1;
    Step(IdCheckBoxOutput, [] { return Visible(C(IdMemoOutput)); });
    Shot(L"4-installation");
    // The import in step 8, with its percentage: VBoxManage's stand-in takes its time when the
    // file beside it says so; an import that is not slowed is over before it can be seen, and a
    // run that has ended (completed, or failed: its log file's link is shown) is not waited for.
    auto Completed = [&] { return OnPage(IdTabSheetComplete) && TextOf(C(IdButtonCancel)) == L"Finish"; };
    auto Failed = [] { return Visible(C(IdLabelInstallationLogFile)); };
    bool Importing = false;
    WaitUntil(
        [&] {
            Importing = TextOf(C(IdPanelStatus)).find(L"Installing Corvel-Gateway and Corvel-Workstation. (") !=
                        std::wstring::npos;
            return Importing || Completed() || Failed();
        },
        600000);
    if (Importing)
        Shot(L"4-import");
    if (!WaitUntil([&] { return Completed() || Failed(); }, 600000) || !Completed()) {
        std::fwprintf(stderr, L"the installation did not complete:\n%ls\n", TextOf(C(IdMemoOutput)).c_str());
        return 1;
    }
    Shot(L"5-complete");
    std::wprintf(L"\nStatus log:\n%ls\n", TextOf(C(IdMemoOutput)).c_str());
    // The tour ends with the installer: it starts no starter that would outlive it.
    if (Visible(C(IdCheckBoxStartStarter)) && Checked(C(IdCheckBoxStartStarter)))
        Click(C(IdCheckBoxStartStarter));
    Click(C(IdButtonCancel));
    const long Code = Installer.WaitForExit();
    std::wprintf(L"installer exit code: %ld\n", Code);
    return Code == 0 ? 0 : 1;
}
