#pragma once
// The stacking layout both programs' windows use: controls stacked from the top of an area,
// some pinned to its bottom, one that may take the height left between the two. Portable, so
// it is tested natively; all numbers are pixels at the window's DPI.
#include <cstddef>
#include <functional>
#include <vector>

namespace CorvelWindowKit {

struct TStackItem {
    int Left = 0;       // the item's left edge; it reaches to the area's right margin
    int SpaceAbove = 0; // beyond the gap between items
    bool FillsRest = false;
    bool AtBottom = false; // pinned to the bottom, stacked upwards in reverse order
};

struct TStackRect {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    bool operator==(const TStackRect&) const = default;
};

struct TStackMetrics {
    int Width = 0, Height = 0; // the area
    int Margin = 0;            // on every side
    int Gap = 0;               // between items
    int MinFillHeight = 0;     // an item that fills the rest is never lower than this
};

// The height an item needs at a width; not asked for an item that fills the rest.
using TItemHeight = std::function<int(std::size_t Index, int Width)>;

struct TStackResult {
    std::vector<TStackRect> Rects; // one per item, in the items' order
    int ContentHeight = 0;         // the top-stacked items' extent plus the bottom margin
    // The least area height at which no two items overlap, a filling item at its least height:
    // an area lower than this must scroll.
    int NeededHeight = 0;
};

TStackResult LayoutStack(const std::vector<TStackItem>& Items, const TStackMetrics& Metrics,
                         const TItemHeight& HeightOf);

} // namespace CorvelWindowKit
