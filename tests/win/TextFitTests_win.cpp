// Every caption each window's controls can show, at the scales laptops have and at Windows'
// larger text sizes ("Make text bigger", 150 % and 225 %): laid out as the windows lay them out,
// each text lies within its control, on as many lines as the control has room for. The windows
// are made here, in this process, so their fonts can be measured.
#include <windows.h>

#include "ControlSet_win.h"
#include "InstallerLayout.h"
#include "RemovalLayout.h"
#include "MachineControl.h"
#include "Mnemonics.h"
#include "StarterLayout.h"
#include "TextConv.h"
#include "WizardLogic.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using CorvelWindowKit::TControlSpec;
using CorvelWindowKit::TKind;

namespace {

// The person's text size for as long as it lives, then the one before.
class TTextSize {
public:
    explicit TTextSize(DWORD Percent)
    {
        DWORD Value = 0, Size = sizeof Value;
        if (RegGetValueW(HKEY_CURRENT_USER, KEY, NAME, RRF_RT_REG_DWORD, nullptr, &Value, &Size) == ERROR_SUCCESS)
            Before = Value;
        RegSetKeyValueW(HKEY_CURRENT_USER, KEY, NAME, REG_DWORD, &Percent, sizeof Percent);
    }
    ~TTextSize()
    {
        if (Before)
            RegSetKeyValueW(HKEY_CURRENT_USER, KEY, NAME, REG_DWORD, &*Before, sizeof *Before);
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, KEY, NAME);
    }
    TTextSize(const TTextSize&) = delete;
    TTextSize& operator=(const TTextSize&) = delete;

private:
    static constexpr const wchar_t* KEY = L"Software\\Microsoft\\Accessibility";
    static constexpr const wchar_t* NAME = L"TextScaleFactor";
    std::optional<DWORD> Before;
};

struct TWindowCase {
    const char* Name;
    const std::vector<TControlSpec>* Table;
    int Width96, Height96;
    CorvelWindowKit::TStackStyle Style;
    // Other captions a control shows at times: by ID.
    std::vector<std::pair<int, std::wstring>> Captions;
};

HFONT FontOf(HWND H) { return reinterpret_cast<HFONT>(SendMessageW(H, WM_GETFONT, 0, 0)); }

// Where Row's text does not fit its control as laid out: empty when it fits.
std::string Misfit(const TControlSpec& Row, HWND H, UINT Dpi)
{
    RECT R;
    GetClientRect(H, &R);
    const auto Scale = [Dpi](int Pixels) { return MulDiv(Pixels, static_cast<int>(Dpi), 96); };
    const std::wstring Shown = CorvelWindowKit::WithoutMnemonic(CorvelUtils::WindowText(H));
    switch (Row.Kind) {
    case TKind::Button: {
        const int Width = CorvelUtils::MeasureTextWidth(H, FontOf(H), Shown);
        const int Height = CorvelUtils::MeasureTextHeight(H, FontOf(H), Shown, R.right);
        if (Width > R.right - 2 * Scale(4) || Height > R.bottom - Scale(4))
            return "a caption " + std::to_string(Width) + " x " + std::to_string(Height) + " in a button " +
                   std::to_string(R.right) + " x " + std::to_string(R.bottom);
        return {};
    }
    case TKind::CheckBox:
    case TKind::RadioButton: {
        const int Height = CorvelUtils::MeasureTextHeight(H, FontOf(H), Shown, R.right - Scale(20));
        if (Height > R.bottom)
            return "a caption " + std::to_string(Height) + " high beside its box in " + std::to_string(R.bottom);
        return {};
    }
    case TKind::StatusPanel: {
        // Its room is kept however it grows within a step.
        const int Height = CorvelUtils::MeasureTextHeight(H, FontOf(H), Shown, R.right);
        if (Height > R.bottom)
            return "a status " + std::to_string(Height) + " high in " + std::to_string(R.bottom);
        return {};
    }
    default:
        return {};
    }
}

} // namespace

TEST(TextFit, EveryCaptionInItsControlAtEachScaleAndTextSize)
{
    using namespace CorvelStarter;
    const auto& Wizard = CorvelInstaller::InstallerLayout();
    std::vector<TWindowCase> Windows = {
        {"the starter",
         &MainFormLayout().Controls,
         600,
         600,
         MainFormLayout().Stack,
         {{IdButtonStartStop, STOP_CAPTION},
          {IdButtonStartStop, CHECKING_CAPTION},
          {IdButtonStartStop, STOPPING_CAPTION}}},
        {"the starter at its least size",
         &MainFormLayout().Controls,
         200,
         220,
         MainFormLayout().Stack,
         {{IdButtonStartStop, STOPPING_CAPTION}}},
        {"the starter's error window", &ErrorFormLayout().Controls, 600, 600, ErrorFormLayout().Stack, {}},
        {"the set-up window", &SetUpFormLayout().Controls, 560, 330, SetUpFormLayout().Stack, {}},
        {"the removal window",
         &CorvelInstaller::RemovalFormLayout().Controls,
         560,
         330,
         CorvelInstaller::RemovalFormLayout().Stack,
         {{CorvelInstaller::IdCheckBoxDeleteMachines, CorvelInstaller::DeleteMachinesCaption(L"12.5 GB")}}},
    };
    for (const auto& Page : Wizard.Pages)
        Windows.push_back({"a wizard page",
                           &Page.Controls,
                           Wizard.PageControl.Width,
                           Wizard.PageControl.Height,
                           Wizard.PageStack,
                           {}});
    // The installation page's longest status, grown by its percentage within the step.
    for (auto& W : Windows)
        if (W.Table == &Wizard.Pages[static_cast<std::size_t>(CorvelInstaller::TPage::Installation)].Controls)
            W.Captions = {{CorvelInstaller::IdPanelStatus,
                           L"Step 8 / 14 : Installing Corvel-Gateway and Corvel-Workstation. (100%)"}};

    for (const DWORD Percent : {100, 150, 225}) {
        const TTextSize Size(Percent);
        for (const UINT Dpi : {96u, 120u, 144u, 192u}) {
            for (const auto& W : Windows) {
                const std::string Where =
                    std::string(W.Name) + " at " + std::to_string(Dpi) + " DPI, text " + std::to_string(Percent) + " %";
                SCOPED_TRACE(Where);
                const int Width = MulDiv(W.Width96, static_cast<int>(Dpi), 96);
                const int Height = MulDiv(W.Height96, static_cast<int>(Dpi), 96);
                const HWND Parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, Width, Height, nullptr, nullptr,
                                                    nullptr, nullptr);
                ASSERT_NE(Parent, nullptr);
                CorvelWindowKit::TControlSet Set;
                Set.CreateTable(Parent, *W.Table);
                Set.CreateFonts(Dpi);
                // The first caption of each control, then each other one it shows.
                std::vector<std::pair<int, std::wstring>> Shows;
                for (const auto& Row : *W.Table)
                    Shows.emplace_back(Row.Id, Row.Text);
                Shows.insert(Shows.end(), W.Captions.begin(), W.Captions.end());
                for (const auto& [Id, Caption] : Shows) {
                    Set.SetCaption(Id, Caption);
                    // Laid out as the window does (a lower window scrolls), big captions fitted.
                    const int Needed = Set.Stack(Parent, *W.Table, Width, Height, W.Style, Dpi);
                    if (Needed > Height)
                        Set.Stack(Parent, *W.Table, Width, Needed, W.Style, Dpi);
                    for (const auto& Row : *W.Table)
                        if (Row.Kind == TKind::Button && Row.FontHeight > 0)
                            Set.FitOneLine(Row.Id, Dpi);
                    for (const auto& Row : *W.Table) {
                        const std::string Wrong = Misfit(Row, Set.Control(Row.Id), Dpi);
                        EXPECT_TRUE(Wrong.empty())
                            << CorvelUtils::WideToUtf8(Row.Name) << " showing \""
                            << CorvelUtils::WideToUtf8(CorvelUtils::WindowText(Set.Control(Row.Id))) << "\": " << Wrong;
                    }
                }
                DestroyWindow(Parent);
            }
        }
    }
}

// The person's text size reaches every font: at 225 % a label's type is more than twice as high
// as at 100 %, and so is a big button's.
TEST(TextFit, TheTextSizeGrowsEveryFont)
{
    const std::vector<TControlSpec> Table = {
        {1, L"Label", TKind::Label, L"Ag"},
        {2, L"Big", TKind::Button, L"Ag", 15, 0, 0, false, false, false, false, 48},
    };
    const auto HeightsAt = [&](DWORD Percent) {
        const TTextSize Size(Percent);
        const HWND Parent =
            CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 400, 400, nullptr, nullptr, nullptr, nullptr);
        CorvelWindowKit::TControlSet Set;
        Set.CreateTable(Parent, Table);
        Set.CreateFonts(96);
        std::vector<int> Heights;
        for (const int Id : {1, 2}) {
            LOGFONTW Font{};
            GetObjectW(FontOf(Set.Control(Id)), sizeof Font, &Font);
            Heights.push_back(std::abs(Font.lfHeight));
        }
        DestroyWindow(Parent);
        return Heights;
    };
    const auto Usual = HeightsAt(100), Large = HeightsAt(225);
    for (std::size_t I = 0; I < Usual.size(); ++I)
        EXPECT_GE(Large[I] * 100, Usual[I] * 210) << "font " << I << ": " << Usual[I] << " then " << Large[I];
}

namespace {

// A colour scheme of the session's system colours while it lives (as the person's theme sets
// them), then the colours before.
class TScheme {
public:
    explicit TScheme(const std::vector<std::pair<int, COLORREF>>& Colours)
    {
        for (const auto& [Element, Rgb] : Colours) {
            Elements.push_back(Element);
            Before.push_back(GetSysColor(Element));
            Wanted.push_back(Rgb);
        }
        if (!Elements.empty())
            SetSysColors(static_cast<int>(Elements.size()), Elements.data(), Wanted.data());
    }
    ~TScheme()
    {
        if (!Elements.empty())
            SetSysColors(static_cast<int>(Elements.size()), Elements.data(), Before.data());
    }
    TScheme(const TScheme&) = delete;
    TScheme& operator=(const TScheme&) = delete;

private:
    std::vector<int> Elements;
    std::vector<COLORREF> Before, Wanted;
};

bool HasText(TKind Kind) { return Kind != TKind::Button && Kind != TKind::ProgressBar; }

} // namespace

// Every control's text in every window, in the person's colours: by default, in a black and in a
// white high-contrast theme (its system colours set in the session, Windows' high-contrast flag
// given to the windows, as Wine keeps none). The colour answered for a text is the system colour
// for its background, and differs from it; under high contrast nothing keeps a colour of its own.
TEST(TextColours, EveryTextInThePersonsColoursInEachScheme)
{
    using namespace CorvelStarter;
    struct TSchemeCase {
        const char* Name;
        bool HighContrast;
        std::vector<std::pair<int, COLORREF>> Colours;
    };
    const TSchemeCase Schemes[] = {
        {"the default colours", false, {}},
        {"high contrast black",
         true,
         {{COLOR_BTNFACE, RGB(0, 0, 0)},
          {COLOR_BTNTEXT, RGB(255, 255, 255)},
          {COLOR_WINDOW, RGB(0, 0, 0)},
          {COLOR_WINDOWTEXT, RGB(255, 255, 255)},
          {COLOR_GRAYTEXT, RGB(63, 242, 63)},
          {COLOR_HOTLIGHT, RGB(255, 255, 0)}}},
        {"high contrast white",
         true,
         {{COLOR_BTNFACE, RGB(255, 255, 255)},
          {COLOR_BTNTEXT, RGB(0, 0, 0)},
          {COLOR_WINDOW, RGB(255, 255, 255)},
          {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
          {COLOR_GRAYTEXT, RGB(96, 0, 0)},
          {COLOR_HOTLIGHT, RGB(0, 0, 159)}}},
    };
    const auto& Wizard = CorvelInstaller::InstallerLayout();
    std::vector<std::pair<const char*, const std::vector<TControlSpec>*>> Windows = {
        {"the starter", &MainFormLayout().Controls},
        {"the starter's error window", &ErrorFormLayout().Controls},
        {"the set-up window", &SetUpFormLayout().Controls},
        {"the removal window", &CorvelInstaller::RemovalFormLayout().Controls},
    };
    for (const auto& Page : Wizard.Pages)
        Windows.emplace_back("a wizard page", &Page.Controls);

    for (const auto& Scheme : Schemes) {
        const TScheme Set(Scheme.Colours);
        for (const auto& [Name, Table] : Windows) {
            SCOPED_TRACE(std::string(Name) + " in " + Scheme.Name);
            const HWND Parent =
                CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 600, 600, nullptr, nullptr, nullptr, nullptr);
            ASSERT_NE(Parent, nullptr);
            CorvelWindowKit::TControlSet Controls;
            Controls.HighContrastOn = [&Scheme] { return Scheme.HighContrast; };
            Controls.CreateTable(Parent, *Table);
            Controls.CreateFonts(96);
            const HDC Dc = GetDC(Parent);
            for (const auto& Row : *Table) {
                if (!HasText(Row.Kind))
                    continue;
                for (const bool Enabled : {true, false}) {
                    const HWND H = Controls.Control(Row.Id);
                    EnableWindow(H, Enabled ? TRUE : FALSE);
                    const UINT Message = Row.Kind == TKind::Edit ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC;
                    LRESULT Brush = 0;
                    const bool Answered = Controls.HandleNotification(Message, reinterpret_cast<WPARAM>(Dc),
                                                                      reinterpret_cast<LPARAM>(H), Brush, [](int) {});
                    const std::string What = CorvelUtils::WideToUtf8(Row.Name) + (Enabled ? "" : ", disabled");
                    ASSERT_TRUE(Answered) << What;
                    const COLORREF Text = GetTextColor(Dc), Back = GetBkColor(Dc);
                    EXPECT_NE(Text, Back) << What << ": the text in its background's colour";
                    EXPECT_NE(Brush, 0) << What;
                    // The system's background for it and the system's text for that background.
                    const bool OnWindow = Back == GetSysColor(COLOR_WINDOW),
                               OnFace = Back == GetSysColor(COLOR_BTNFACE);
                    if (!Scheme.HighContrast && Row.Kind == TKind::LogMemo)
                        continue; // the details' own dark colours, where no theme asks for others
                    EXPECT_TRUE(OnWindow || OnFace) << What << ": a background of its own";
                    const COLORREF Expected = !Enabled                       ? GetSysColor(COLOR_GRAYTEXT)
                                              : Row.Kind == TKind::LinkLabel ? GetSysColor(COLOR_HOTLIGHT)
                                              : OnWindow && !OnFace          ? GetSysColor(COLOR_WINDOWTEXT)
                                                                             : GetSysColor(COLOR_BTNTEXT);
                    EXPECT_EQ(Text, Expected) << What;
                }
            }
            ReleaseDC(Parent, Dc);
            DestroyWindow(Parent);
        }
    }
}
