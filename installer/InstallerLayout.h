#pragma once
// The stored layout of the installer window: every control with its name, kind, text and
// placement in pixels at 96 DPI, as window-kit tables. The window is built from these and
// nothing else.
#include "ControlTable.h"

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
    IdLabelHyperVReadiness, // what the readiness check found of Windows' hypervisor; hidden when nothing
    IdLabelInstallation = 600,
    IdLabelInstallationDesc,
    IdProgressBar,
    IdPanelStatus,
    IdCheckBoxOutput,
    IdLabelOutput, // names the details for a screen reader; shown with them
    IdMemoOutput,
    IdLabelInstallationLogFile, // shown when the run fails
    IdLabelComplete = 700,
    IdLabelCompleteDesc,
    IdLabelRecommendReboot,
    IdLabelCompleteLogFile,
    IdRadioButtonRestartNow, // shown when a restart is due, unless /norestart
    IdRadioButtonRestartLater,
    IdCheckBoxStartStarter, // shown when the starter is installed and someone is at the desktop
    IdPassiveRun = 900,     // a command, not a control: /passive starts the run
};

using CorvelWindowKit::TControlSpec;
using CorvelWindowKit::TKind;

struct TPageLayout {
    TControlId Id;
    const wchar_t* Name;
    const wchar_t* TabCaption;
    bool Scrolls; // longer than the page even at its designed size: its scroll box is a control tests find
    std::vector<TControlSpec> Controls;
};

struct TRect96 {
    int Left, Top, Width, Height;
};

// A button of the row at the bottom, placed inside PanelControl.
struct TButtonLayout {
    TControlSpec Row;
    TRect96 Bounds;
    bool EnabledAtStart;
};

// The designed places; on a screen too low for them the banner gives way first (it is a picture;
// the page holds what a person reads), then the page control down to MinPageHeight, and a page
// lower than its controls need scrolls. The button row keeps its place at the bottom right.
struct TInstallerLayout {
    CorvelWindowKit::TWindowFrame Frame;
    TRect96 Banner, PageControl, PanelControl;
    int MinPageHeight;
    std::vector<TButtonLayout> Buttons;
    std::vector<TPageLayout> Pages;
    CorvelWindowKit::TStackStyle PageStack; // how every page stacks its controls
    TControlId StoredActivePage;
};

// The five web addresses of the Hyper-V page's link labels, in page order.
std::vector<std::wstring> HyperVLinkAddresses();

const TInstallerLayout& InstallerLayout();

struct TButtonPlace {
    int Left = 0, Width = 0;
    bool operator==(const TButtonPlace&) const = default;
};
// The button row's places, in pixels at Dpi, from the row's right end: each button at least its
// designed width and as wide as its caption needs (Needed, in the buttons' order), the designed
// gaps between them kept.
std::vector<TButtonPlace> PlaceButtonRow(const std::vector<TButtonLayout>& Buttons, const std::vector<int>& Needed,
                                         int RowWidth, unsigned Dpi);

const TControlSpec* FindStacked(const TInstallerLayout& Layout, TControlId Id);

} // namespace CorvelInstaller
