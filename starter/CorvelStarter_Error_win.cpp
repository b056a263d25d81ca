#include "CorvelStarter_Error_win.h"

#include "CorvelStarter_Config.h"
#include "CorvelUtils.h"
#include "WinUi_win.h"

namespace CorvelStarter {

TErrorForm* ErrorForm = nullptr;

namespace {

std::wstring JoinLines(const std::vector<std::wstring>& Lines)
{
    std::wstring Text;
    for (std::size_t I = 0; I < Lines.size(); ++I)
        Text += (I ? L"\r\n" : L"") + Lines[I];
    return Text;
}

} // namespace

void TErrorForm::FormCreate() { SetWindowTextW(Control(IdMemoError), JoinLines(ErrorTextLines()).c_str()); }

void TErrorForm::ReportMissingProgram(HWND Owner, const std::wstring& ProgramName)
{
    const HWND Memo = Control(IdMemoError);
    CorvelWindowKit::AppendToMemo(Memo, L"\n" + MissingProgramLine(ProgramName));
    // The first lines explain the problem: the memo shows them, its scroll bar the rest.
    SendMessageW(Memo, EM_SETSEL, 0, 0);
    SendMessageW(Memo, WM_VSCROLL, SB_TOP, 0);

    // Modal over the main window: it takes no input until the program ends.
    if (Owner)
        EnableWindow(Owner, FALSE);
    ShowWindow(Window, SW_SHOW);
    SetForegroundWindow(Window);
    SetFocus(Control(IdButtonErrorOK));
    MSG Msg;
    while (GetMessageW(&Msg, nullptr, 0, 0) > 0) {
        if (IsDialogMessageW(Window, &Msg))
            continue;
        TranslateMessage(&Msg);
        DispatchMessageW(&Msg);
    }
    FormHide();
}

void TErrorForm::OnCommand(int Id)
{
    if (Id == IdButtonErrorOK || Id == IDOK)
        ButtonErrorOKClick();
    else if (Id == IDCANCEL)
        ShowWindow(Window, SW_HIDE);
}

bool TErrorForm::OnMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result)
{
    switch (Msg) {
    case WM_CLOSE: // the close box and Alt+F4 hide the window, which ends the program
        ShowWindow(Window, SW_HIDE);
        Result = 0;
        return true;
    case WM_SHOWWINDOW:
        // Hidden by a call (OK, close box, Alt+F4), not because its owner was minimised.
        if (!W && L == 0)
            FormHide();
        return false;
    case DM_GETDEFID:
        Result = MAKELRESULT(IdButtonErrorOK, DC_HASDEFID);
        return true;
    }
    return false;
}

void TErrorForm::ButtonErrorOKClick() { FormHide(); }

void TErrorForm::FormHide()
{
    CorvelUtils::EndChildStarts();
    ConfigModuleShutDown();
    ExitProcess(0);
}

} // namespace CorvelStarter
