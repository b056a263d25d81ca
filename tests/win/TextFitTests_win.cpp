// Every caption each window's controls can show, at the scales laptops have and at Windows'
// larger text sizes ("Make text bigger", 150 % and 225 %): laid out as the windows lay them out,
// each text lies within its control, on as many lines as the control has room for. The windows
// are made here, in this process, so their fonts can be measured.
#include <windows.h>

#include "ControlSet_win.h"
#include "InstallerLayout.h"
#include "MachineControl.h"
#include "Mnemonics.h"
#include "StarterLayout.h"
#include "TextConv.h"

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
