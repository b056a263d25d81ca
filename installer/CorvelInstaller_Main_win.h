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
#include "LogFile_win.h"
#include "WorkingFolder.h"

#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace CorvelInstaller {

// The lines of a memo: appended to the edit control and remembered.
class TMemoLines final : public CorvelUtils::TStrings {
public:
    void Attach(HWND EditControl) { Edit = EditControl; }
    // Every line also goes to the log file, as it is added.
    void AttachLogFile(TLogFile* File) { LogFile = File; }
    void Add(const std::wstring& S) override;
    std::size_t Count() const override { return Lines.size(); }
    std::wstring Get(std::size_t Index) const override { return Lines.at(Index); }

private:
    HWND Edit = nullptr;
    TLogFile* LogFile = nullptr;
    std::vector<std::wstring> Lines;
};

class TInstallerForm final : public CorvelWindowKit::TWindow {
public:
    // Creates the window (hidden), runs FormCreate, then shows it.
    // Options: from the command line; LogFile: open already, for the whole run.
    void Create(int ShowCommand, const TInstallerOptions& Options, TLogFile& LogFile);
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
    void ChooseWorkingFolder();
    void LoadResources();
    // A failure around the working folder: logged, and start-up or the end goes on.
    void LogProblem(const std::wstring& Problem);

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

    TWorkingFolder WorkingFolder;
    TInstallerOptions Options;
    TLogFile* LogFile = nullptr;
    int ExitCode = 0; // of the process, when the window is gone
    bool DebugMode = false;
    std::wstring UnpackPath;
    std::wstring ApplicationName;
    TMemoLines OutputLines;
};

extern TInstallerForm* InstallerForm;

} // namespace CorvelInstaller
