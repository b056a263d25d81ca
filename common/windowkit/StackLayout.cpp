/*
 * Computes rectangles for items stacked down from the top margin and up from the bottom one,
 * without touching a window. The bottom pass runs first, because the Bottom it ends with is the
 * limit a filling item stretches to in the top pass. Heights come from HeightOf, except a filling
 * item's.
 */
#include "StackLayout.h"

#include <algorithm>

namespace CorvelWindowKit {

TStackResult LayoutStack(const std::vector<TStackItem>& Items, const TStackMetrics& M, const TItemHeight& HeightOf)
{
    TStackResult Result;
    Result.Rects.resize(Items.size());
    auto WidthAt = [&](const TStackItem& Item) { return M.Width - Item.Left - M.Margin; };

    int Bottom = M.Height - M.Margin;
    int BottomExtent = 0; // the bottom items with the gaps between them and above them
    for (std::size_t I = Items.size(); I-- > 0;) {
        if (!Items[I].AtBottom)
            continue;
        const int Width = WidthAt(Items[I]);
        const int Height = HeightOf(I, Width);
        Bottom -= Height;
        Result.Rects[I] = {Items[I].Left, Bottom, Width, Height};
        // The gap is taken above the topmost bottom item too: with Height 300, Margin 10, Gap 5
        // and one item 20 high, Bottom ends at 265.
        Bottom -= M.Gap;
        BottomExtent += Height + M.Gap;
    }

    int Y = M.Margin;
    int LeastY = M.Margin; // Y with every filling item at its least height
    bool First = true;
    for (std::size_t I = 0; I < Items.size(); ++I) {
        const TStackItem& Item = Items[I];
        if (Item.AtBottom)
            continue;
        const int Above = (First ? 0 : M.Gap) + Item.SpaceAbove;
        First = false;
        Y += Above;
        LeastY += Above;
        const int Width = WidthAt(Item);
        const int Height = Item.FillsRest ? std::max(M.MinFillHeight, Bottom - Y) : HeightOf(I, Width);
        Result.Rects[I] = {Item.Left, Y, Width, Height};
        Y += Height;
        LeastY += Item.FillsRest ? M.MinFillHeight : Height;
    }
    Result.ContentHeight = Y + M.Margin;
    // With MinFillHeight 40, a lone filling item in that example gives 50 + 25 + 10 = 85.
    Result.NeededHeight = LeastY + BottomExtent + M.Margin;
    return Result;
}

} // namespace CorvelWindowKit
