#include "CorvelStarter_Main_win.h"

#include "CorvelStarter_Config.h"
#include "CorvelStarter_Error_win.h"
#include "CorvelUtils.h"
#include "ProductFacts.h"
#include "TextConv.h"

#include <vector>

namespace CorvelStarter {

TMainForm* MainForm = nullptr;

namespace {

const wchar_t* const START_CAPTION = L"Start Corvel";
const wchar_t* const STOP_CAPTION = L"Stop Corvel";

// The workstation first, then the gateway.
const std::wstring START_ARGUMENTS[] = {L" startvm " + CorvelFacts::WORKSTATION_MACHINE,
                                        L" startvm " + CorvelFacts::GATEWAY_MACHINE};
const std::wstring STOP_ARGUMENTS[] = {L" controlvm " + CorvelFacts::WORKSTATION_MACHINE + L" poweroff",
                                       L" controlvm " + CorvelFacts::GATEWAY_MACHINE + L" poweroff"};

std::wstring CaptionOf(HWND H)
{
    std::wstring Text(static_cast<std::size_t>(GetWindowTextLengthW(H)) + 1, L'\0');
    Text.resize(static_cast<std::size_t>(GetWindowTextW(H, Text.data(), static_cast<int>(Text.size()))));
    return Text;
}

} // namespace

bool ProgramExists(const std::wstring& Path)
{
    if (Path.empty())
        return false;
    // Opening the file follows links; a link whose target is gone does not count.
    const HANDLE F = CreateFileW(Path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (F == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION Info{};
    const bool IsFile = GetFileInformationByHandle(F, &Info) && !(Info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(F);
    return IsFile;
}

void StartProgram(const std::wstring& CommandLine)
{
    std::vector<wchar_t> Writable(CommandLine.begin(), CommandLine.end());
    Writable.push_back(L'\0');
    STARTUPINFOW Startup{};
    Startup.cb = sizeof(Startup);
    PROCESS_INFORMATION Info{};
    if (!CreateProcessW(nullptr, Writable.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Startup, &Info)) {
        const DWORD Code = GetLastError();
        throw CorvelUtils::EProcessError(CorvelUtils::WideToUtf8(L"Failed to execute \"" + CommandLine + L"\": " +
                                                                 CorvelUtils::DescribeWin32Error(Code)));
    }
    CloseHandle(Info.hThread);
    CloseHandle(Info.hProcess);
}

void TMainForm::ButtonStartStopClick()
{
    if (!ProgramExists(AppConfig.VBoxManagePath))
        ErrorForm->ReportMissingProgram(Window, L"VBoxManage");
    const HWND Button = Control(IdButtonStartStop);
    const std::wstring Caption = CaptionOf(Button);
    const std::wstring Program = L"\"" + AppConfig.VBoxManagePath + L"\"";
    if (Caption == START_CAPTION) {
        for (const std::wstring& Arguments : START_ARGUMENTS)
            StartProgram(Program + Arguments);
        SetWindowTextW(Button, STOP_CAPTION);
    } else if (Caption == STOP_CAPTION) {
        for (const std::wstring& Arguments : STOP_ARGUMENTS)
            StartProgram(Program + Arguments);
        SetWindowTextW(Button, START_CAPTION);
    }
}

void TMainForm::ButtonAdvancedClick()
{
    if (!ProgramExists(AppConfig.VirtualBoxPath))
        ErrorForm->ReportMissingProgram(Window, L"VirtualBox");
    StartProgram(L"\"" + AppConfig.VirtualBoxPath + L"\"");
}

void TMainForm::OnCommand(int Id)
{
    try {
        if (Id == IdButtonStartStop)
            ButtonStartStopClick();
        else if (Id == IdButtonAdvanced)
            ButtonAdvancedClick();
    } catch (const std::exception& E) {
        // A program that exists but will not start: the press stops here, the caption stays.
        const std::wstring Text = CorvelUtils::Utf8ToWide(E.what());
        MessageBoxW(Window, Text.c_str(), L"Corvel Starter", MB_OK | MB_ICONERROR);
    }
}

bool TMainForm::OnMessage(UINT Msg, WPARAM, LPARAM, LRESULT& Result)
{
    if (Msg == WM_DESTROY) {
        PostQuitMessage(0);
        Result = 0;
        return true;
    }
    return false;
}

} // namespace CorvelStarter
