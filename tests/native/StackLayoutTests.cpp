// The stacking layout both windows use: items from the top with gaps and extra space, items
// pinned to the bottom in reverse order, the one that fills what is left, and the height a scroll
// box needs; and the rule that fits a window into its monitor's work area.
#include "Mnemonics.h"
#include "StackLayout.h"
#include "TextColours.h"
#include "WindowFit.h"

#include <gtest/gtest.h>

using namespace CorvelWindowKit;

namespace {

TItemHeight Heights(std::vector<int> H)
{
    return [H](std::size_t Index, int) { return H.at(Index); };
}

} // namespace

TEST(StackLayout, FromTheTopWithGapsIndentsAndExtraSpace)
{
    const std::vector<TStackItem> Items = {{15, 0}, {31, 0}, {15, 10}};
    const auto R = LayoutStack(Items, {600, 400, 15, 6, 40}, Heights({20, 30, 17}));
    ASSERT_EQ(R.Rects.size(), 3u);
    EXPECT_EQ(R.Rects[0], (TStackRect{15, 15, 570, 20}));
    EXPECT_EQ(R.Rects[1], (TStackRect{31, 41, 554, 30})) << "a gap after the first item; indent keeps the right margin";
    EXPECT_EQ(R.Rects[2], (TStackRect{15, 87, 570, 17})) << "gap plus the item's extra space";
    EXPECT_EQ(R.ContentHeight, 104 + 15);
}

TEST(StackLayout, BottomItemsAndTheFillingItem)
{
    // A memo that fills the space above a check box at the bottom, as on the licence page.
    const std::vector<TStackItem> Items = {{15, 0}, {15, 10, true}, {15, 0, false, true}, {15, 0, false, true}};
    const auto R = LayoutStack(Items, {600, 400, 15, 6, 40}, Heights({20, -1, 17, 25}));
    EXPECT_EQ(R.Rects[3], (TStackRect{15, 360, 570, 25})) << "the last bottom item sits on the margin";
    EXPECT_EQ(R.Rects[2], (TStackRect{15, 337, 570, 17})) << "the one before it stacks upwards";
    EXPECT_EQ(R.Rects[1], (TStackRect{15, 51, 570, 337 - 6 - 51})) << "the fill reaches the gap above the bottom";

    // Too little room: the fill keeps its least height.
    const auto Small = LayoutStack(Items, {600, 120, 15, 6, 40}, Heights({20, -1, 17, 25}));
    EXPECT_EQ(Small.Rects[1].Height, 40);
}

TEST(StackLayout, TheStartersTwoControls)
{
    // A button filling the window above a button docked to the bottom, with one gap for all.
    const std::vector<TStackItem> Items = {{10, 0, true}, {10, 0, false, true}};
    const auto R = LayoutStack(Items, {600, 600, 10, 10, 0}, Heights({-1, 100}));
    EXPECT_EQ(R.Rects[0], (TStackRect{10, 10, 580, 600 - 3 * 10 - 100}));
    EXPECT_EQ(R.Rects[1], (TStackRect{10, 490, 580, 100}));
}

TEST(StackLayout, NoItems)
{
    const auto R = LayoutStack({}, {100, 100, 15, 6, 40}, Heights({}));
    EXPECT_TRUE(R.Rects.empty());
    EXPECT_EQ(R.ContentHeight, 30);
}

TEST(StackLayout, NeededHeightIsWhereNothingOverlaps)
{
    // Heading, a memo that fills the rest (least 40), a check box at the bottom: the licence page.
    const std::vector<TStackItem> Items = {{15, 0}, {15, 10, true}, {15, 0, false, true}};
    for (const int AreaHeight : {400, 60}) {
        const auto R = LayoutStack(Items, {600, AreaHeight, 15, 6, 40}, Heights({20, -1, 17}));
        EXPECT_EQ(R.NeededHeight, 15 + 20 + 6 + 10 + 40 + 6 + 17 + 15) << AreaHeight;
    }
    // Without a bottom item, what the top items need.
    const auto Top = LayoutStack({{15, 0}, {15, 0}}, {600, 10, 15, 6, 40}, Heights({20, 30}));
    EXPECT_EQ(Top.NeededHeight, Top.ContentHeight);
    EXPECT_EQ(Top.NeededHeight, 15 + 20 + 6 + 30 + 15);
}

// Frames as Windows 10 draws a captioned window's: 16 x 39 pixels at 96 DPI, 24 x 58 at 144 DPI,
// 20 x 48 at 120 DPI. Work areas with a taskbar (Xvfb has none) are among the rows.
TEST(WindowFit, DesignedSizeWhenItFitsTheWorkAreaOtherwiseTheWorkArea)
{
    struct TCase {
        const char* What;
        TFitRequest Request;
        TScreenRect Window;
        int GivenHeight;
        bool Scrolls;
    };
    const TCase Cases[] = {
        {"the wizard, 1366 x 768 at 96 DPI, no taskbar: designed size, centred",
         {642, 700, 500, 420, 16, 39, 96, {0, 0, 1366, 768}},
         {354, 14, 354 + 658, 14 + 739},
         0,
         false},
        {"the same screen with a 40-pixel taskbar: the height of the work area",
         {642, 700, 500, 420, 16, 39, 96, {0, 0, 1366, 728}},
         {354, 0, 354 + 658, 728},
         700 - (728 - 39),
         false},
        {"1920 x 1080 at 144 DPI with a 60-pixel taskbar",
         {642, 700, 500, 420, 24, 58, 144, {0, 0, 1920, 1020}},
         {(1920 - 987) / 2, 0, (1920 - 987) / 2 + 987, 1020},
         1050 - (1020 - 58),
         false},
        {"1280 x 720 at 120 DPI",
         {642, 700, 500, 420, 20, 48, 120, {0, 0, 1280, 720}},
         {(1280 - 823) / 2, 0, (1280 - 823) / 2 + 823, 720},
         875 - (720 - 48),
         false},
        {"800 x 600 at 144 DPI with a taskbar: lower than the least height, the content scrolls",
         {642, 700, 500, 420, 24, 58, 144, {0, 0, 800, 552}},
         {0, 0, 800, 552},
         1050 - (552 - 58),
         true},
        {"a second monitor right of the first, taskbar on top: centred in its own work area",
         {560, 330, 560, 330, 16, 39, 96, {1366, 40, 1366 + 1920, 1080}},
         {1366 + (1920 - 576) / 2, 40 + (1040 - 369) / 2, 1366 + (1920 - 576) / 2 + 576, 40 + (1040 - 369) / 2 + 369},
         0,
         false},
        {"a monitor left of the primary, at negative coordinates",
         {600, 600, 200, 220, 16, 39, 96, {-1280, 0, 0, 600}},
         {-1280 + (1280 - 616) / 2, 0, -1280 + (1280 - 616) / 2 + 616, 600},
         600 - (600 - 39),
         false},
        {"narrower than designed: the width of the work area too",
         {642, 700, 500, 420, 16, 39, 96, {0, 0, 600, 800}},
         {0, (800 - 739) / 2, 600, (800 - 739) / 2 + 739},
         0,
         false},
    };
    for (const auto& C : Cases) {
        const TFitResult Fit = FitWindow(C.Request);
        EXPECT_EQ(Fit.Window, C.Window) << C.What;
        EXPECT_EQ(Fit.GivenHeight, C.GivenHeight) << C.What;
        EXPECT_EQ(Fit.Scrolls, C.Scrolls) << C.What;
        EXPECT_TRUE(LiesInside(Fit.Window, C.Request.WorkArea)) << C.What;
        EXPECT_EQ(Fit.ClientHeight, Fit.Window.Height() - C.Request.FrameHeight) << C.What;
        EXPECT_EQ(Fit.ClientWidth, Fit.Window.Width() - C.Request.FrameWidth) << C.What;
    }
}

TEST(WindowFit, LiesInsideIsEdgeInclusive)
{
    const TScreenRect Area{0, 0, 100, 100};
    EXPECT_TRUE(LiesInside({0, 0, 100, 100}, Area));
    EXPECT_FALSE(LiesInside({0, 1, 100, 101}, Area));
    EXPECT_FALSE(LiesInside({-1, 0, 99, 100}, Area));
}

TEST(WindowFit, AMovedWindowIsKeptInsideTheWorkAreaWhereItIs)
{
    const TScreenRect Area{0, 0, 1366, 728};
    struct TCase {
        const char* What;
        TScreenRect Window, Kept;
    };
    const TCase Cases[] = {
        {"inside: unchanged", {100, 100, 700, 700}, {100, 100, 700, 700}},
        {"below the taskbar's edge: moved up", {100, 300, 700, 900}, {100, 128, 700, 728}},
        {"taller than the area: as tall as it", {100, -50, 700, 1000}, {100, 0, 700, 728}},
        {"off the left edge: moved right", {-300, 10, 300, 400}, {0, 10, 600, 400}},
        {"wider than the area and right of it", {1000, 10, 2500, 400}, {0, 10, 1366, 400}},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(KeepInside(C.Window, Area), C.Kept) << C.What;
}

// Every text in the person's system colour for its background, and no colour of the program's own
// once high contrast is on (the log's white on black among them); disabled text grey.
TEST(TextColours, ThePersonsColoursForEachKind)
{
    using CorvelWindowKit::ColoursFor;
    using CorvelWindowKit::TKind;
    using CorvelWindowKit::TSysColour;
    using CorvelWindowKit::TTextColours;
    const TTextColours OnFace{false, 0, 0, TSysColour::BtnText, TSysColour::BtnFace};
    const TTextColours OnWindow{false, 0, 0, TSysColour::WindowText, TSysColour::Window};
    const TTextColours Grey{false, 0, 0, TSysColour::GrayText, TSysColour::BtnFace};
    const TTextColours Link{false, 0, 0, TSysColour::HotLight, TSysColour::BtnFace};
    const TTextColours DarkLog{true, 0x00FFFFFF, 0x00000000, TSysColour::BtnText, TSysColour::BtnFace};
    struct TCase {
        TKind Kind;
        bool Enabled, HighContrast;
        TTextColours Colours;
    };
    const TCase Cases[] = {
        {TKind::Label, true, false, OnFace},       {TKind::Label, true, true, OnFace},
        {TKind::BoldLabel, true, true, OnFace},    {TKind::CheckBox, true, true, OnFace},
        {TKind::RadioButton, true, false, OnFace}, {TKind::RadioButton, false, true, Grey},
        {TKind::StatusPanel, true, true, OnFace},  {TKind::Label, false, false, Grey},
        {TKind::LinkLabel, true, false, Link},     {TKind::LinkLabel, true, true, Link},
        {TKind::Memo, true, false, OnWindow},      {TKind::Memo, true, true, OnWindow},
        {TKind::Edit, true, true, OnWindow},       {TKind::LogMemo, true, false, DarkLog},
        {TKind::LogMemo, true, true, OnWindow},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ColoursFor(C.Kind, C.Enabled, C.HighContrast), C.Colours)
            << static_cast<int>(C.Kind) << (C.Enabled ? " enabled" : " disabled")
            << (C.HighContrast ? ", high contrast" : "");
}

// The mark of an Alt key, an ampersand written twice, and a link's markup, as the screen shows them.
TEST(Mnemonics, TheKeyTheShownTextAndTheLinksMarkup)
{
    using namespace CorvelWindowKit;
    struct TCase {
        const wchar_t* Caption;
        wchar_t Key;
        const wchar_t* Shown;
    };
    const TCase Cases[] = {
        {L"&Next >", L'N', L"Next >"},
        {L"< &Back", L'B', L"< Back"},
        {L"Yes, I &accept the license agreement.", L'A', L"Yes, I accept the license agreement."},
        {L"Save && &quit", L'Q', L"Save & quit"},
        {L"Tom && Jerry", 0, L"Tom & Jerry"},
        {L"Cancel", 0, L"Cancel"},
        {L"ends with &", 0, L"ends with &"},
        {L"", 0, L""},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(MnemonicOf(C.Caption), C.Key) << static_cast<int>(C.Key);
        EXPECT_EQ(WithoutMnemonic(C.Caption), C.Shown);
    }
    EXPECT_EQ(LinkMarkup(L"Log file: C:\\ProgramData\\Corvel\\Logs\\a.log"),
              L"<a>Log file: C:\\ProgramData\\Corvel\\Logs\\a.log</a>");
    EXPECT_EQ(LinkMarkup(L"a <b> c"), L"<a>a b c</a>") << "no tag of the words' own";
    for (const wchar_t* Words : {L"Tallowen's home page", L"Log file: C:\\x & y\\a.log", L""})
        EXPECT_EQ(WithoutLinkMarkup(LinkMarkup(Words)), Words);
    EXPECT_EQ(WithoutLinkMarkup(L"See <a href=\"https://x.example\">the page</a>."), L"See the page.");
}

// Windows' "Make text bigger": read within its range, and applied once to every font: a height of
// the program's own grows, and so does a message font that Windows left at its usual size, while
// one Windows has grown itself is taken as it is.
TEST(TextScale, EachFontGrowsOnceWithThePersonsTextSize)
{
    using CorvelWindowKit::ScaledCharHeight96;
    using CorvelWindowKit::TextScalePercent;
    EXPECT_EQ(TextScalePercent(150, true), 150);
    EXPECT_EQ(TextScalePercent(225, true), 225);
    EXPECT_EQ(TextScalePercent(100, true), 100);
    EXPECT_EQ(TextScalePercent(226, true), 100) << "out of range";
    EXPECT_EQ(TextScalePercent(99, true), 100);
    EXPECT_EQ(TextScalePercent(150, false), 100) << "not set";
    struct TCase {
        int Wanted96, Message96, Percent, Height96;
        const char* What;
    };
    const TCase Cases[] = {
        {37, 12, 100, 37, "the error text's own size, unscaled"},
        {37, 12, 150, 56, "the error text's own size at 150 %"},
        {64, 12, 225, 144, "the big button's caption at 225 %"},
        {0, 12, 100, 12, "the message font as it is"},
        {0, 11, 100, 11, "a smaller message font as it is"},
        {0, 12, 150, 18, "a message font Windows left alone grows"},
        {0, 11, 225, 25, "so does a smaller one"},
        {0, 18, 150, 18, "one Windows grew itself is not grown twice"},
        {0, 27, 225, 27, "nor at 225 %"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(ScaledCharHeight96(C.Wanted96, C.Message96, C.Percent), C.Height96) << C.What;
}
