#pragma once
// The stored layouts of the starter's two windows, in pixels at 96 DPI.
#include <string>
#include <vector>

namespace CorvelStarter {

enum TStarterControlId : int {
    IdButtonStartStop = 100,
    IdButtonAdvanced,
    IdButtonErrorOK = 200,
    IdMemoError,
};

enum class TPlacement {
    FillAboveBottom, // fills the client area above the bottom control, the gap on every side
    DockBottom,      // docked to the bottom with its own height
};

struct TControlLayout {
    TStarterControlId Id;
    const wchar_t* Name;
    std::wstring Caption;
    TPlacement Placement;
    int Height;     // for DockBottom
    int FontHeight; // character height, without internal leading
    int TabOrder;
};

struct TWindowLayout {
    const wchar_t* Name;
    const wchar_t* Caption;
    int ClientWidth, ClientHeight, Left, Top;
    bool Sizeable;
    int Gap; // to the window edge and between the controls
    std::vector<TControlLayout> Controls;
};

const TWindowLayout& MainFormLayout();
const TWindowLayout& ErrorFormLayout();

// The three lines MemoError starts with.
std::vector<std::wstring> ErrorTextLines();
// The line added for a program that is missing: binary "VBoxManage" not found.
std::wstring MissingProgramLine(const std::wstring& ProgramName);

} // namespace CorvelStarter
