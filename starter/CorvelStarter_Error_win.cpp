#include "CorvelStarter_Error_win.h"

#include "CorvelStarter_Config.h"
#include "Processes_win.h"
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
    // Its type fitted to all the lines it now has.
    LayoutControls();

    // Modal over the main window: it takes no input until the program ends.
    if (Owner)
        EnableWindow(Owner, FALSE);
    ShowWindow(Window, SW_SHOW);
    SetForegroundWindow(Window);
    SetFocus(Control(IdButtonErrorOK));
    // OK, Esc and the close box end the program (FormHide); a WM_QUIT ends the loop.
    RunModal();
    FormHide();
}

void TErrorForm::OnCommand(int Id)
{
    if (Id == IdButtonErrorOK)
        ButtonErrorOKClick();
    else if (Id == IDCANCEL)
        ShowWindow(Window, SW_HIDE);
}

bool TErrorForm::OnMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT&)
{
    // Hidden by a call (Esc, the close box, Alt+F4), not because its owner was minimised.
    if (Msg == WM_SHOWWINDOW && !W && L == 0)
        FormHide();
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
