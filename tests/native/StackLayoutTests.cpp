// The stacking layout both windows use: items from the top with gaps and extra space, items
// pinned to the bottom in reverse order, the one that fills what is left, and the content
// height a scroll box needs.
#include "StackLayout.h"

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
