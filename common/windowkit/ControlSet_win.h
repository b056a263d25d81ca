#pragma once
// The controls of one window, made from its tables: each control by its kind, fonts by kind at
// the window's DPI, lookup by ID, stacking within an area, the colours of links and logs,
// the tooltips of links, and radio groups with their arrow keys.
#include "ControlTable.h"
#include "WinUi_win.h"

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace CorvelWindowKit {

// Whether the person has a high-contrast theme on: then no control keeps a colour of its own.
bool IsHighContrast();

class TControlSet {
public:
    // Makes every control of Table inside Parent, in table order (also the tab order). Table
    // must outlive the set.
    void CreateTable(HWND Parent, const std::vector<TControlSpec>& Table);
    // Makes one control that belongs to no table (Row must outlive the set: the set keeps a pointer to it).
    HWND Create(HWND Parent, const TControlSpec& Row) { return Create(Parent, Row, nullptr, false); }
    // A control made elsewhere (a container, a picture) that Control should find.
    void Add(int Id, HWND Handle);
    HWND Control(int Id) const;
    bool IsChecked(int Id) const;
    void Check(int Id, bool Checked);
    bool IsLink(int Id) const { return KindOf(Id) == TKind::LinkLabel; }
    void Apply(int Id, const TControlChange& Change) const;
    // Sets what a control shows: a link's words become its link.
    void SetCaption(int Id, const std::wstring& Caption) const;

    // Fonts for Dpi, given to every control made from a table.
    void CreateFonts(UINT Dpi);
    // Gives the control Id, whose table font is large (a big button's caption), the largest font
    // of its kind no taller than the table's in which the text it shows now fits its width, on
    // one line; its table font again when that fits.
    void FitOneLine(int Id, UINT Dpi);
    // The same for a multi-line text with a large table font: all its lines in view, in the
    // largest font no taller than the table's that shows them; below a size read with ease,
    // its scroll bar shows the rest.
    void FitLines(int Id, UINT Dpi);
    // Places Table's controls in an area of Parent, Width x Height, and returns the least height
    // at which none of them overlaps (a lower area must scroll). A control moved onto another
    // area is laid out there; one pinned to the bottom takes room only while it is shown.
    int Stack(HWND Parent, const std::vector<TControlSpec>& Table, int Width, int Height, const TStackStyle& Style,
              UINT Dpi);

    // What a window's controls send it: a click (of a button, a box or a link, Enter on a link,
    // and Enter and Esc as IDOK and IDCANCEL) goes to OnClick with the control's ID, once a
    // chosen radio button is its group's tab stop; the colours of log memos, read-only memos,
    // links and labels are the kit's. True when handled.
    bool HandleNotification(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result, const std::function<void(int)>& OnClick);
    // The arrow keys move the choice within a radio button's group; true when Msg was used.
    bool HandleRadioKeys(HWND Window, const MSG& Msg);

    // Whether high contrast is on: Windows' flag. Wine keeps none, so a test gives its own.
    std::function<bool()> HighContrastOn = IsHighContrast;

private:
    struct TEntry {
        HWND Handle = nullptr;
        const TControlSpec* Row = nullptr;
        const std::vector<TControlSpec>* Table = nullptr;
    };
    // LabelsAField: Row is the label of the edit field after it, whose Alt key it shows.
    HWND Create(HWND Parent, const TControlSpec& Row, const std::vector<TControlSpec>* Table, bool LabelsAField);
    TKind KindOf(int Id) const;
    bool HandleColour(WPARAM W, LPARAM L, LRESULT& Result);
    HFONT FontFor(const TControlSpec& Row) const;
    std::vector<HWND> RadioGroupOf(HWND Button) const;
    void AddTip(HWND Control, const std::wstring& Tip);
    void FitFont(int Id, UINT Dpi, const std::function<bool(HFONT)>& Fits);

    std::map<int, TEntry> Controls;
    std::map<std::pair<TKind, int>, CorvelUtils::TFont> Fonts;
    std::map<int, CorvelUtils::TFont> FittedFonts; // by control, while a caption needs a smaller one
    CorvelUtils::TGdiObject<HBRUSH> LogBrush;
    HWND Tips = nullptr; // the tooltips of links, owned by their window
};

// Adds Text at the end of the memo, its line feeds made CR LF as edit controls want them.
void AppendToMemo(HWND Memo, const std::wstring& Text);

} // namespace CorvelWindowKit
