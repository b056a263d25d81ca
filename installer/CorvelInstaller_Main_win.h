#pragma once
// TInstallerForm: the installer's one window: its handlers, its page flow and the run shown
// on its installation page. The controls come from the stored layout, the widgets from the
// window kit, the run from the engine.
#include "CorvelStrings.h"
#include "InstallationEngine.h"
#include "InstallerLayout.h"
#include "Picture_win.h"
#include "ScrollBox_win.h"
#include "WinUi_win.h"
#include "Window_win.h"
#include "WizardLogic.h"
#include "CommandLineOptions.h"
#include "LogSink.h"
#include "StartUpSession.h"

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace CorvelInstaller {

class TInstallerForm final : public CorvelWindowKit::TWindow {
public:
    // Creates the window (hidden), runs FormCreate, then shows it. Options: from the command
    // line; Session: start-up done, its working folder ready; Log: the run's one log, whose file
    // is LogFilePath.
    void Create(int ShowCommand, const TInstallerOptions& Options, TStartUpSession& Session, TLogSink& Log,
                const std::wstring& LogFilePath);
    // Lets the keyboard work the wizard: Tab, Enter, Esc, arrows within a radio group.
    bool PreTranslateMessage(MSG& Msg);

private:
    LRESULT HandleMessage(UINT Msg, WPARAM W, LPARAM L) override;
    bool OnChildMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;
    void CreateFonts() override;
    void LayoutControls() override;

    // Start-up and end (window life).
    void FormCreate();
    void FormDestroy();
    void LoadResources();

    // Page flow.
    void ButtonNextClick();
    void ButtonBackClick();
    void ButtonCancelClick();
    bool FormCloseQuery();
    void CheckBoxLicenseChange();
    void CheckBoxOutputChange();
    void PageControlChange();
    void LinkLabelClick(TControlId Id);
    void OpenForTheUser(const std::wstring& Address);
    void SetActivePage(int Index);
    // Next, Back and /passive: the three buttons disabled, the page made active and set up.
    void ChangePage(int Index);

    // The run: the engine carries out the steps; the window shows their status.
    void Installation();
    void InstallationBuildIn();
    void SetNextStatus(int Step, const std::wstring& Status, const CorvelUtils::TStrings* Output = nullptr);
    TInstallationChoices ReadChoices() const;

    // The window built from the stored layout.
    void CreateControls();
    void LayoutPage(HWND Parent, const std::vector<TStackedControl>& Controls, int Width, int Height,
                    int* ContentHeight = nullptr);
    HWND Control(TControlId Id) const;
    bool IsChecked(TControlId Id) const;
    TControlId DefaultButton() const;
    void SetEnabled(TControlId Id, bool Enabled);
    HFONT FontFor(TKind Kind) const;
    std::vector<HWND> RadioGroupOf(HWND Button) const;

    std::map<int, HWND> Controls;
    CorvelUtils::TFont NormalFont, BoldFont, LinkFont, LogFont;
    CorvelUtils::TGdiObject<HBRUSH> LogBrush;
    CorvelWindowKit::TPicture Banner;
    CorvelWindowKit::TScrollBox HyperVScrollBox;
    int ActivePage = 0;
    bool LogOnCompletionPage = false;
    bool InstallationStarted = false;

    TInstallerOptions Options;
    TStartUpSession* Session = nullptr;
    TLogSink* OutputLines = nullptr; // the status log, shown in MemoOutput
    std::wstring LogFilePath;
    int ExitCode = 0; // of the process, when the window is gone
    bool DebugMode = false;
    std::wstring UnpackPath;
};

extern TInstallerForm* InstallerForm;

} // namespace CorvelInstaller
