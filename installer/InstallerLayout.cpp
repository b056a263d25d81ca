#include "InstallerLayout.h"

#include "ProductFacts.h"
#include "ProductSettings.h"
#include "TextConv.h"
#include "WindowFit.h"

#include <algorithm>

namespace CorvelInstaller {

namespace {

// Left edge of the explanations and notes; radio buttons start at 15, so a choice's description
// stands 16 pixels further in.
constexpr int INDENT = 31;
// Space on top of the normal gap, used to set groups apart: 6 + 10 leaves 16 pixels above such a
// control.
constexpr int MORE = 10;
constexpr int GAP = 6; // between two stacked controls
// The links: 15 above the first, the others directly below each other.
constexpr int LINKS_FIRST = 15 - GAP;
// These values are added to GAP, which the stack applies anyway: 6 + 9 gives 15 above the first
// link, and 6 - 6 gives 0 between the rest. Deriving them from GAP keeps those distances when GAP
// changes.
constexpr int LINKS_NEXT = -GAP;

TInstallerLayout MakeLayout()
{
    const auto Links = HyperVLinkAddresses();
    TInstallerLayout L;
    // The class name tests and tools find the wizard by.
    L.Frame = {L"TInstallerForm", CorvelFacts::INSTALLER_TITLE, 642, 700, L"MAINICON"};
    L.Banner = {0, 0, 642, 166};
    L.PageControl = {10, 176, 622, 479};
    L.PanelControl = {10, 665, 622, 25};
    // Room for a page's heading, its description and a few lines of its text.
    L.MinPageHeight = 200;
    // Next is the default button at start.
    L.Buttons = {
        {{IdButtonBack, L"ButtonBack", TKind::Button, L"< &Back"}, {357, 0, 75, 25}, false},
        {{IdButtonNext, L"ButtonNext", TKind::Button, L"&Next >", 15, 0, 0, false, false, false, true},
         {432, 0, 75, 25},
         false},
        {{IdButtonCancel, L"ButtonCancel", TKind::Button, L"Cancel"}, {547, 0, 75, 25}, true},
    };
    L.PageStack = {15, GAP, 40};
    L.StoredActivePage = IdTabSheetHyperV;

    // The pages read as tables, one control a line.
    // clang-format off

    L.Pages.push_back({IdTabSheetLicense, L"TabSheetLicense", L"License", false, {
        {IdLabelLicense, L"LabelLicense", TKind::BoldLabel, L"License Agreement"},
        {IdLabelLicenseDesc, L"LabelLicenseDesc", TKind::Label,
         L"Please read the following License Agreement. You must accept the terms of this agreement before "
         L"continuing with the installation."},
        {IdMemoLicense, L"MemoLicense", TKind::Memo, L"", 15, MORE, 0, true, false, false, false, 0, IdLabelLicense},
        {IdCheckBoxLicense, L"CheckBoxLicense", TKind::CheckBox, L"Yes, I &accept the license agreement.", 15, 0, 0,
         false, true},
    }});

    L.Pages.push_back({IdTabSheetConfiguration, L"TabSheetConfiguration", L"Configuration", false, {
        {IdLabelConfiguration, L"LabelConfiguration", TKind::BoldLabel, L"Installation Settings"},
        {IdLabelConfigurationDesc, L"LabelConfigurationDesc", TKind::Label,
         L"Please select one of the installation types listed below and click the \"Execute\" button to start the "
         L"installation."},
        {IdRadioButtonConfigFull, L"RadioButtonConfigFull", TKind::RadioButton, L"&Full Installation", 15, MORE, 0,
         false, false, true, true},
        {IdLabelConfigFullDesc, L"LabelConfigFullDesc", TKind::Label,
         L"This option installs the whole Corvel bundle. That means Oracle VirtualBox, the Corvel VMs and the Corvel "
         L"Starter Software will be installed.",
         INDENT},
        {IdRadioButtonConfigMinimal, L"RadioButtonConfigMinimal", TKind::RadioButton, L"&Minimal Installation", 15,
         MORE},
        {IdLabelConfigMinimalDesc, L"LabelConfigMinimalDesc", TKind::Label,
         L"This option installs the minimal requirements to launch Corvel on your computer. This means only "
         L"VirtualBox and the Corvel VMs will be installed.",
         INDENT},
        {IdRadioButtonConfigNone, L"RadioButtonConfigNone", TKind::RadioButton, L"N&o Installation", 15, MORE},
        {IdLabelConfigNoneDesc, L"LabelConfigNoneDesc", TKind::Label,
         L"This option skips installing Corvel at all. Use this if you are only using the Corvel Installer to modify "
         L"Hyper-V configuration.",
         INDENT},
    }});

    L.Pages.push_back({IdTabSheetHyperV, L"TabSheetHyperV", L"Hyper-V", true, {
        {IdLabelConfigHyperV, L"LabelConfigHyperV", TKind::BoldLabel, L"Hyper-V Configuration"},
        {IdLabelConfigHyperVDesc, L"LabelConfigHyperVDesc", TKind::Label,
         L"Most Windows systems have Hyper-V installed and running to provide some features of Windows. Hyper-V can "
         L"cause serious performance and stability issues with VirtualBox. Corvel-Installer can disable Hyper-V to "
         L"fix this."},
        {IdLabelConfigHyperVNotes, L"LabelConfigHyperVNotes", TKind::Label, L"Notes:"},
        {IdLabelConfigHyperVNotesSecurity, L"LabelConfigHyperVNotesSecurity", TKind::Label,
         L"- Security impact: This unfortunately also disables various virtualization-powered Windows security "
         L"features.",
         INDENT},
        {IdLabelConfigHyperVNotesUsability, L"LabelConfigHyperVNotesUsability", TKind::Label,
         L"- Usability impact: May cause a lock-out. Ensure you can access your Drive Encryption recovery key if "
         L"applicable, and that you can sign in without Windows Hello.",
         INDENT},
        {IdLabelConfigHyperVNotesRoot, L"LabelConfigHyperVNotesRoot", TKind::Label,
         L"- Root issue caused by: VirtualBox, Microsoft Windows", INDENT},
        {IdLabelConfigHyperVNotesNotRoot, L"LabelConfigHyperVNotesNotRoot", TKind::Label,
         L"- Root issue not caused by: VM guest operating systems such as Corvel.", INDENT},
        {IdLabelConfigHyperVAlternatives, L"LabelConfigHyperVAlternatives", TKind::Label, L"Alternatives:"},
        {IdLabelConfigHyperVAltLinuxHost, L"LabelConfigHyperVAltLinuxHost", TKind::Label,
         L"- Linux-based host operating systems are unaffected. See host operating system selection.", INDENT},
        {IdLabelConfigHyperVAltTallowenUSB, L"LabelConfigHyperVAltTallowenUSB", TKind::Label,
         L"- Perhaps try out Tallowen (on USB)?", INDENT},
        {IdLabelConfigHyperVAltCorvelHost, L"LabelConfigHyperVAltCorvelHost", TKind::Label,
         L"- Or Corvel-Host in the future? (Not yet available at time of writing.)", INDENT},
        {IdLabelConfigHyperVLinkGreenTurtle, L"LabelConfigHyperVLinkGreenTurtle", TKind::LinkLabel,
         L"Tallowen: the VirtualBox green turtle issue", 15, LINKS_FIRST, 0, false, false, false, false, 0, 0, Links[0]},
        {IdLabelConfigHyperVLinkHostOS, L"LabelConfigHyperVLinkHostOS", TKind::LinkLabel,
         L"Tallowen: choosing a host operating system", 15, LINKS_NEXT, 0, false, false, false, false, 0, 0, Links[1]},
        {IdLabelConfigHyperVLinkTallowen, L"LabelConfigHyperVLinkTallowen", TKind::LinkLabel,
         L"Tallowen's home page", 15, LINKS_NEXT, 0, false, false, false, false, 0, 0, Links[2]},
        {IdLabelConfigHyperVLinkUSBInstall, L"LabelConfigHyperVLinkUSBInstall", TKind::LinkLabel,
         L"Tallowen: installing on a USB drive", 15, LINKS_NEXT, 0, false, false, false, false, 0, 0, Links[3]},
        {IdLabelConfigHyperVLinkCorvelHost, L"LabelConfigHyperVLinkCorvelHost", TKind::LinkLabel,
         L"Corvel: Corvel-Host", 15, LINKS_NEXT, 0, false, false, false, false, 0, 0, Links[4]},
        {IdLabelHyperVReadiness, L"LabelHyperVReadiness", TKind::BoldLabel, L"", 15, MORE},
        {IdRadioButtonHyperVDoNothing, L"RadioButtonHyperVDoNothing", TKind::RadioButton, L"&Do Nothing", 15, MORE, 0,
         false, false, true, true},
        {IdLabelHyperVDoNothingDesc, L"LabelHyperVDoNothingDesc", TKind::Label,
         L"Do not modify Hyper-V configuration. This is the safest option.", INDENT},
        {IdRadioButtonHyperVDisable, L"RadioButtonHyperVDisable", TKind::RadioButton, L"D&isable Hyper-V", 15, MORE},
        {IdLabelHyperVDisableDesc, L"LabelHyperVDisableDesc", TKind::Label,
         L"Disable Hyper-V and all Windows features that rely on it. May reduce host security.", INDENT},
        {IdRadioButtonHyperVReEnable, L"RadioButtonHyperVReEnable", TKind::RadioButton,
         L"&Re-enable Hyper-V security features", 15, MORE},
        {IdLabelHyperVReEnableDesc, L"LabelHyperVReEnableDesc", TKind::Label,
         L"Re-enable Hyper-V and several Windows security features that rely on it. May improve host security.",
         INDENT},
    }});

    L.Pages.push_back({IdTabSheetInstallation, L"TabSheetInstallation", L"Installation", false, {
        {IdLabelInstallation, L"LabelInstallation", TKind::BoldLabel, L"Installation Progress"},
        {IdLabelInstallationDesc, L"LabelInstallationDesc", TKind::Label, L"Please wait while Corvel is being installed."},
        {IdProgressBar, L"ProgressBar", TKind::ProgressBar, L"", 15, MORE, 30, false, false, false, false, 0,
         IdLabelInstallation},
        {IdPanelStatus, L"PanelStatus", TKind::StatusPanel, L"Status : waiting", 15, MORE, 30},
        {IdCheckBoxOutput, L"CheckBoxOutput", TKind::CheckBox, L"&Show installation details"},
        {IdLabelOutput, L"LabelOutput", TKind::Label, L"Installation details"},
        {IdMemoOutput, L"MemoOutput", TKind::LogMemo, L"", 15, 0, 0, true, false, false, false, 0, IdLabelOutput},
        {IdLabelInstallationLogFile, L"LabelInstallationLogFile", TKind::LinkLabel, L"Log file:", 15, 0, 0, false, true},
    }});

    L.Pages.push_back({IdTabSheetComplete, L"TabSheetComplete", L"Complete", false, {
        {IdLabelComplete, L"LabelComplete", TKind::BoldLabel, L"Installation Complete"},
        {IdLabelCompleteDesc, L"LabelCompleteDesc", TKind::Label, L"Installation of Corvel has been completed."},
        {IdLabelRecommendReboot, L"LabelRecommendReboot", TKind::Label,
         L"For best results, reboot the system before using Corvel."},
        {IdRadioButtonRestartNow, L"RadioButtonRestartNow", TKind::RadioButton, L"Restart no&w", 15, 0, 0, false,
         false, true},
        {IdRadioButtonRestartLater, L"RadioButtonRestartLater", TKind::RadioButton, L"Restart &later", 15, 0, 0,
         false, false, false, true},
        {IdCheckBoxStartStarter, L"CheckBoxStartStarter", TKind::CheckBox, L"Start Corvel S&tarter", 15, MORE, 0,
         false, false, true, true},
        {IdLabelCompleteLogFile, L"LabelCompleteLogFile", TKind::LinkLabel, L"Log file:", 15, MORE},
    }});
    // clang-format on
    return L;
}

} // namespace

std::vector<std::wstring> HyperVLinkAddresses()
{
    auto Links = CorvelUtils::SplitText(CORVEL_HYPERV_LINKS, L';');
    // Forces exactly five entries whatever the setting holds: three addresses are padded with two
    // empty texts, and of seven the last two are dropped. Without it, a short list would make
    // MakeLayout index past the end.
    Links.resize(5);
    return Links;
}

std::vector<TButtonPlace> PlaceButtonRow(const std::vector<TButtonLayout>& Buttons, const std::vector<int>& Needed,
                                         int RowWidth, unsigned Dpi)
{
    const auto Scale = [Dpi](int Pixels96) { return CorvelWindowKit::ScaleTo(Pixels96, Dpi); };
    std::vector<TButtonPlace> Places(Buttons.size());
    int Right = RowWidth;
    for (std::size_t I = Buttons.size(); I-- > 0;) {
        const TRect96& B = Buttons[I].Bounds;
        const int Width = std::max(Scale(B.Width), I < Needed.size() ? Needed[I] : 0);
        Places[I] = {Right - Width, Width};
        if (I > 0) {
            const TRect96& Before = Buttons[I - 1].Bounds;
            Right = Places[I].Left - Scale(B.Left - (Before.Left + Before.Width));
        }
    }
    return Places;
}

const TInstallerLayout& InstallerLayout()
{
    // A local static is built on the first call, even if several threads arrive together, and
    // lives until the program exits, so callers may keep references and pointers into it. Building
    // it on demand also avoids relying on the initialisation order of globals in other source
    // files.
    static const TInstallerLayout Layout = MakeLayout();
    return Layout;
}

// The result points into Layout, so it is valid only while that object lives and its page tables
// stay unchanged.
const TControlSpec* FindStacked(const TInstallerLayout& Layout, TControlId Id)
{
    // Searches only the controls stacked on pages, in page order, and returns the first match.
    // Identifiers of the button row, the banner or the pages themselves aren't covered:
    // IdButtonNext gives null.
    for (const auto& Page : Layout.Pages)
        for (const auto& C : Page.Controls)
            if (C.Id == Id)
                return &C;
    // Callers must allow for null whenever the identifier may belong to something outside the page
    // stacks.
    return nullptr;
}

} // namespace CorvelInstaller
