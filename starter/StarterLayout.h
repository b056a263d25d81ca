#pragma once
// The stored layouts of the starter's two windows, as window-kit tables in pixels at 96 DPI.
#include "ControlTable.h"

#include <string>
#include <vector>

namespace CorvelStarter {

enum TStarterControlId : int {
    IdButtonStartStop = 100,
    IdButtonAdvanced,
    IdLabelState,
    IdButtonErrorOK = 200,
    IdMemoError,
    IdLabelErrorHeading, // names the error text for a screen reader
    IdLabelSetUpHeading = 300,
    IdLabelSetUpExplanation,
    IdProgressSetUp,
    IdLabelSetUpStatus,
    IdButtonSetUp,
    IdButtonSetUpCancel,
};

const CorvelWindowKit::TWindowLayout& MainFormLayout();
const CorvelWindowKit::TWindowLayout& ErrorFormLayout();
// The window that offers to set Corvel's machines up for the user; its texts are set when it opens.
const CorvelWindowKit::TWindowLayout& SetUpFormLayout();

// The three lines MemoError starts with.
std::vector<std::wstring> ErrorTextLines();
// The line added for a program that is missing: binary "VBoxManage" not found.
std::wstring MissingProgramLine(const std::wstring& ProgramName);

} // namespace CorvelStarter
