#pragma once
// TInstallerForm: the installer's one window and everything it does.
#include "CorvelStrings.h"
#include "InstallationEngine.h"
#include "InstallationHost_win.h"
#include "InstallerLayout.h"
#include "WinUi.h"
#include "WizardLogic.h"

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
    void Add(const std::wstring& S) override;
    std::size_t Count() const override { return Lines.size(); }
    std::wstring Get(std::size_t Index) const override { return Lines.at(Index); }

private:
    HWND Edit = nullptr;
    std::vector<std::wstring> Lines;
};

class TInstallerForm {
public:
    TInstallerForm() = default;
    TInstallerForm(const TInstallerForm&) = delete;
    TInstallerForm& operator=(const TInstallerForm&) = delete;

    // Creates the window (hidden), runs FormCreate, then shows it.
    void Create(int ShowCommand);
    HWND Handle() const { return Window; }
    // Lets the keyboard work the wizard: Tab, Enter, Esc, arrows within a radio group.
    bool PreTranslateMessage(MSG& Msg);

private:
    static LRESULT CALLBACK WindowProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK ContainerProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK ScrollBoxProc(HWND, UINT, WPARAM, LPARAM);
    static LRESULT CALLBACK BannerProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT HandleMessage(UINT Msg, WPARAM W, LPARAM L);
    // Messages that containers pass up: commands, colours, cursors.
    bool HandleChildMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result);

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
    void SetActivePage(int Index);

    // The run: the engine carries out the steps; the window shows their status.
    void Installation();
    void InstallationBuildIn();
    void SetNextStatus(int Step, const std::wstring& Status, const CorvelUtils::TStrings* Output = nullptr);
    TInstallationChoices ReadChoices() const;

    // Building and laying out the window from the stored layout.
    void CreateControls();
    void CreateFonts();
    void Layout();
    int LayoutStack(HWND Parent, const std::vector<TStackedControl>& Controls, int Width, int Height);
    void UpdateScrollBox();
    void ScrollTo(int Position);
    HWND Control(TControlId Id) const;
    bool IsChecked(TControlId Id) const;
    void SetEnabled(TControlId Id, bool Enabled);
    HFONT FontFor(TKind Kind) const;
    void MoveRadioSelection(HWND From, int Direction);

    HWND Window = nullptr;
    HWND ScrollContent = nullptr;
    std::map<int, HWND> Controls;
    UINT Dpi = 96;
    CorvelUtils::TFont NormalFont, BoldFont, LinkFont, LogFont;
    HBRUSH LogBrush = nullptr;
    HBITMAP Banner = nullptr;
    int BannerWidth = 0, BannerHeight = 0;
    int ActivePage = 0;
    int ScrollPosition = 0, ScrollContentHeight = 0;
    bool LogOnCompletionPage = false;
    bool InstallationStarted = false;

    bool DebugMode = false;
    std::wstring UnpackPath;
    std::wstring ApplicationName;
    TMemoLines OutputLines;
};

extern TInstallerForm* InstallerForm;

} // namespace CorvelInstaller
