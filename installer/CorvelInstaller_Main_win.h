#pragma once
// TInstallerForm: the installer's one window: its handlers, its page flow and the run shown on
// its installation page. The controls come from the stored layout through the window kit, the
// run from the engine.
#include "CommandLineOptions.h"
#include "ControlSet_win.h"
#include "InstallationEngine.h"
#include "InstallerLayout.h"
#include "LogSink.h"
#include "Picture_win.h"
#include "ScrollBox_win.h"
#include "StartUpSession.h"
#include "TaskbarProgress_win.h"
#include "Window_win.h"

#include <windows.h>

#include <map>
#include <string>

namespace CorvelInstaller {

class TInstallerForm final : public CorvelWindowKit::TWindow {
public:
    // Creates the window (hidden), runs FormCreate, then shows it. Options: from the command
    // line; Session: start-up done, its working folder ready; Log: the run's one log, whose file
    // is LogFilePath.
    // HyperVNote: what the readiness check found of Windows' hypervisor, for the Hyper-V page.
    void Create(int ShowCommand, const TInstallerOptions& Options, TStartUpSession& Session, TLogSink& Log,
                const std::wstring& LogFilePath, const std::wstring& HyperVNote);

    // Restart now was chosen: the program restarts Windows once it has cleaned up and ended its log.
    bool RestartRequested() const { return RestartChosen; }

private:
    // Lets the keyboard work the wizard: Tab, Enter, Esc, arrows within a radio group, the
    // focused control scrolled into view, and the wheel anywhere over a page that scrolls.
    bool PreTranslateMessage(MSG& Msg) override;
    LRESULT HandleMessage(UINT Msg, WPARAM W, LPARAM L) override;
    bool OnChildMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
    void CreateFonts() override { Controls.CreateFonts(Dpi()); }
    void LayoutControls() override;

    // Start-up and end (window life).
    void CreateControls();
    void FormCreate();
    void FormDestroy();
    void LoadResources();

    // Page flow.
    void OnCommand(int Id);
    void ButtonNextClick();
    void ButtonBackClick();
    void ButtonCancelClick();
    bool FormCloseQuery();
    // Finish on the completion page: starts the starter, or asks for the restart, as ticked.
    void FinishClick();
    void CheckBoxLicenseChange();
    void CheckBoxOutputChange();
    void PageControlChange();
    void LinkLabelClick(TControlId Id);
    void SetActivePage(int Index);
    // Next, Back and /passive: the three buttons disabled, the page made active and set up.
    void ChangePage(int Index);
    TControlId DefaultButton() const;

    // The run: the engine carries out the steps; the window shows their status.
    void Installation();
    void InstallationBuildIn();
    void SetNextStatus(int Step, const std::wstring& Status, const CorvelUtils::TStrings* Output = nullptr);
    TInstallationChoices ReadChoices() const;

    HWND Control(TControlId Id) const { return Controls.Control(Id); }
    void SetEnabled(TControlId Id, bool Enabled) { EnableWindow(Control(Id), Enabled ? TRUE : FALSE); }

    CorvelWindowKit::TControlSet Controls;
    CorvelWindowKit::TPicture Banner;
    // Each page's controls live in a box that scrolls when the page is lower than they need.
    std::map<int, CorvelWindowKit::TScrollBox> PageBoxes;
    int ActivePage = 0;
    bool LogOnCompletionPage = false;
    bool InstallationStarted = false;

    TInstallerOptions Options;
    TStartUpSession* Session = nullptr;
    TLogSink* OutputLines = nullptr; // the status log, shown in MemoOutput
    std::wstring LogFilePath;
    std::wstring HyperVNote;
    // Of the process, when the window is gone: cancelled by the person until the run ends, then
    // the run's own (0 when it completed, the failure's code when it did not).
    int ExitCode = EXIT_USER_CANCELLED_CODE;
    bool DebugMode = false;
    std::wstring UnpackPath;
    std::wstring ShownStatus;    // the status panel's line, before a step's percentage
    std::wstring StarterToStart; // offered on the completion page
    bool RestartOffered = false;
    bool RestartChosen = false;
    CorvelWindowKit::TTaskbarProgress Taskbar;
};

// The one wizard of the process, from its creation on.
extern TInstallerForm* InstallerForm;

} // namespace CorvelInstaller
