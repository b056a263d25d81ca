#pragma once
// The stored layout of the installer window: every control with its name, kind, text and
// placement in pixels at 96 DPI. The window is built from this table and nothing else.
#include <string>
#include <vector>

namespace CorvelInstaller {

// Control identifiers: one per control, used as the Win32 control ID.
enum TControlId : int {
    IdNone = 0,
    IdImageBanner = 100,
    IdPageControl,
    IdPanelControl,
    IdButtonBack,
    IdButtonNext,
    IdButtonCancel,
    IdTabSheetLicense = 200,
    IdTabSheetConfiguration,
    IdTabSheetHyperV,
    IdTabSheetInstallation,
    IdTabSheetComplete,
    IdLabelLicense = 300,
    IdLabelLicenseDesc,
    IdMemoLicense,
    IdCheckBoxLicense,
    IdLabelConfiguration = 400,
    IdLabelConfigurationDesc,
    IdRadioButtonConfigFull,
    IdLabelConfigFullDesc,
    IdRadioButtonConfigMinimal,
    IdLabelConfigMinimalDesc,
    IdRadioButtonConfigNone,
    IdLabelConfigNoneDesc,
    IdHyperVScrollBox = 500,
    IdLabelConfigHyperV,
    IdLabelConfigHyperVDesc,
    IdLabelConfigHyperVNotes,
    IdLabelConfigHyperVNotesSecurity,
    IdLabelConfigHyperVNotesUsability,
    IdLabelConfigHyperVNotesRoot,
    IdLabelConfigHyperVNotesNotRoot,
    IdLabelConfigHyperVAlternatives,
    IdLabelConfigHyperVAltLinuxHost,
    IdLabelConfigHyperVAltTallowenUSB,
    IdLabelConfigHyperVAltCorvelHost,
    IdLabelConfigHyperVLinkGreenTurtle,
    IdLabelConfigHyperVLinkHostOS,
    IdLabelConfigHyperVLinkTallowen,
    IdLabelConfigHyperVLinkUSBInstall,
    IdLabelConfigHyperVLinkCorvelHost,
    IdRadioButtonHyperVDoNothing,
    IdLabelHyperVDoNothingDesc,
    IdRadioButtonHyperVDisable,
    IdLabelHyperVDisableDesc,
    IdRadioButtonHyperVReEnable,
    IdLabelHyperVReEnableDesc,
    IdLabelInstallation = 600,
    IdLabelInstallationDesc,
    IdProgressBar,
    IdPanelStatus,
    IdCheckBoxOutput,
    IdMemoOutput,
    IdLabelInstallationLogFile, // shown when the run fails
    IdLabelComplete = 700,
    IdLabelCompleteDesc,
    IdLabelRecommendReboot,
    IdLabelCompleteLogFile,
    IdPassiveRun = 900, // a command, not a control: /passive starts the run
};

enum class TKind {
    Label,     // wraps its text
    BoldLabel, // a page's heading
    LinkLabel, // a web address: underlined, active-caption colour, opens in the browser
    Memo,      // read-only text, vertical scroll bar
    LogMemo,   // read-only, both scroll bars, white Courier on black
    CheckBox,
    RadioButton, // bold caption; the first of a group starts the group
    ProgressBar,
    StatusPanel, // one line of text, vertically centred
};

// A control stacked from the top of its page (or the Hyper-V scroll box's content).
struct TStackedControl {
    TControlId Id;
    const wchar_t* Name;
    TKind Kind;
    std::wstring Text;
    int Left = 15;      // from the page's left edge
    int SpaceAbove = 0; // beyond the usual gap
    int Height = 0;     // 0: as tall as its text needs
    bool FillsRest = false;
    bool AtBottom = false;
    bool StartsGroup = false;
    bool Selected = false; // radio button selected, or check box ticked, at start
};

struct TPageLayout {
    TControlId Id;
    const wchar_t* Name;
    const wchar_t* TabCaption;
    bool Scrolls; // the controls live in a vertical scroll box that fills the page
    std::vector<TStackedControl> Controls;
};

struct TRect96 {
    int Left, Top, Width, Height;
};

struct TButtonLayout {
    TControlId Id;
    const wchar_t* Name;
    const wchar_t* Caption;
    TRect96 Bounds; // inside PanelControl
    bool EnabledAtStart;
};

struct TInstallerLayout {
    const wchar_t* Caption;
    int ClientWidth, ClientHeight, Left, Top;
    TRect96 Banner, PageControl, PanelControl;
    std::vector<TButtonLayout> Buttons;
    std::vector<TPageLayout> Pages;
    int PageMargin; // on every side of a page
    int StackGap;   // between two stacked controls
    TControlId StoredActivePage;
};

// The five web addresses of the Hyper-V page's link labels, in page order.
std::vector<std::wstring> HyperVLinkAddresses();

const TInstallerLayout& InstallerLayout();

const TStackedControl* FindStacked(const TInstallerLayout& Layout, TControlId Id);

} // namespace CorvelInstaller
