#pragma once
// TErrorForm: tells the user a program is missing; dismissing it ends the starter.
#include "StarterLayout.h"
#include "TableWindow_win.h"

#include <string>

namespace CorvelStarter {

class TErrorForm final : public CorvelWindowKit::TTableWindow {
public:
    TErrorForm() : TTableWindow(ErrorFormLayout()) {}
    // Adds the line for the missing program and shows the window modally over Owner; does
    // not return, since the program ends when the window is dismissed.
    [[noreturn]] void ReportMissingProgram(HWND Owner, const std::wstring& ProgramName);

protected:
    void FormCreate() override;
    void OnCommand(int Id) override;
    bool OnMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result) override;

private:
    [[noreturn]] void FormHide();
    void ButtonErrorOKClick();
};

extern TErrorForm* ErrorForm;

} // namespace CorvelStarter
