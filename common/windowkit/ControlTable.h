#pragma once
// A window's controls as a table: what each is, what it says and where it goes, in pixels at
// 96 DPI. Both programs' windows are made from such tables by the window kit (TControlSet,
// TTableWindow); a new window is a table plus its handlers. Portable, so layouts are tested
// natively.
#include <optional>
#include <string>
#include <vector>

namespace CorvelWindowKit {

enum class TKind {
    Label,       // wraps its text
    BoldLabel,   // a page's heading
    LinkLabel,   // a link: words that say where it leads, its address in a tooltip; a tab stop
    Memo,        // read-only text, vertical scroll bar
    LogMemo,     // read-only, both scroll bars, white Courier on black, hidden at start
    CheckBox,    //
    RadioButton, // bold caption; the first of a group starts the group
    ProgressBar, //
    StatusPanel, // a line of status; at a large text size it may take two
    Button,      // a push button; Selected makes it the default button
    Edit,        // one line the person types
};

// A control stacked from the top of its area (a page, a scroll box's content, a window's client
// area), or pinned to the area's bottom.
struct TControlSpec {
    int Id;
    const wchar_t* Name;
    TKind Kind;
    std::wstring Text;
    int Left = 15;      // from the area's left edge; the control reaches to the right margin
    int SpaceAbove = 0; // beyond the usual gap
    int Height = 0;     // 0: as tall as its text needs
    bool FillsRest = false;
    bool AtBottom = false;
    bool StartsGroup = false;
    bool Selected = false; // a radio button chosen or a check box ticked at start; the default button
    int FontHeight = 0;    // character height; 0: the system's message font
    // The label that names this control to a screen reader: the control is put right after it
    // in the tab order, where Windows looks for a control's label.
    int NamedBy = 0;
    std::wstring Address = {}; // a link's: what it opens, shown as its tooltip
};

// What a decision does to a control; nullopt members leave that property as it was.
struct TControlChange {
    std::optional<bool> Enabled;
    std::optional<bool> Visible;
    std::optional<std::wstring> Caption;
};

// How an area stacks its controls, in pixels at 96 DPI.
struct TStackStyle {
    int Margin = 0;        // on every side
    int Gap = 0;           // between two controls
    int MinFillHeight = 0; // the control that fills the rest is never lower than this
};

// A top-level window: its class name (which tests and tools find it by), caption, client size
// at 96 DPI, and the program's icon group it shows. Where it opens is the window kit's rule:
// centred in the work area of the monitor where the person works.
struct TWindowFrame {
    const wchar_t* ClassName;
    const wchar_t* Caption;
    int ClientWidth, ClientHeight;
    const wchar_t* Icon;
};

// A window whose controls fill one area, laid out again whenever its size or DPI changes.
struct TWindowLayout {
    TWindowFrame Frame;
    bool Sizeable;
    int MinWidth, MinHeight; // the smallest a sizeable window may be dragged to; below it, content scrolls
    TStackStyle Stack;
    std::vector<TControlSpec> Controls; // in tab order
};

} // namespace CorvelWindowKit
