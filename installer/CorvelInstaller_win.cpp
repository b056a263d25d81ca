// CorvelInstaller: the program entry.
#include "CommandLineOptions.h"
#include "CorvelInstaller_Main_win.h"
#include "CorvelUtils.h"
#include "InstallationHost_win.h"
#include "LogFile_win.h"
#include "QuietInstallation_win.h"
#include "WinUi_win.h"
#include "WizardLogic.h"
#include "Win32Handle_win.h"

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <vector>

using namespace CorvelInstaller;

namespace {

std::vector<std::wstring> CommandLineArguments()
{
    std::vector<std::wstring> Arguments;
    int Argc = 0;
    if (const CorvelUtils::TLocalMemory<LPWSTR*> Argv(CommandLineToArgvW(GetCommandLineW(), &Argc)); Argv) {
        for (int I = 1; I < Argc; ++I)
            Arguments.emplace_back(Argv.Get()[I]);
    }
    return Arguments;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int ShowCommand)
{
    // Elevated and often started from a Downloads folder: never load a DLL planted beside us.
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);

    const std::vector<std::wstring> Arguments = CommandLineArguments();
    const TOptionsParse Parse = ParseInstallerOptions(Arguments);
    const TInstallerOptions& Options = Parse.Options;

    // Every run writes its log, for support.
    TLogFile LogFile;
    const std::wstring LogPath = Options.LogFile ? *Options.LogFile : DefaultLogFilePath();
    LogFile.Open(LogPath);
    LogFile.WriteHeader(GetCommandLineW());

    if (!Parse.Error.empty()) {
        LogFile.Add(L"Error : " + Parse.Error);
        // /quiet shows no window, and a refusal is no question: it goes to the log only.
        if (Options.Mode != TUiMode::Quiet)
            MessageBoxW(nullptr, Parse.Error.c_str(), L"Corvel Installer", MB_OK | MB_ICONERROR);
        return EXIT_BAD_COMMAND_LINE;
    }
    if (Options.Help) {
        MessageBoxW(nullptr, OptionsHelpText().c_str(), L"Corvel Installer", MB_OK | MB_ICONINFORMATION);
        return EXIT_SUCCESS_CODE;
    }

    // A download cut short or damaged is refused before anything is unpacked or changed.
    if (const TStartUpCheck Check = CheckOwnInstallerFile(); !Check.Problem.empty()) {
        LogFile.Add(L"Error : " + Check.BoxText + L" (" + Check.Problem + L")");
        if (Options.Mode != TUiMode::Quiet)
            MessageBoxW(nullptr, Check.BoxText.c_str(), L"Corvel Installer", MB_OK | MB_ICONERROR);
        return EXIT_DAMAGED_INSTALLER;
    }

    OleInitialize(nullptr);
    int ExitCode = EXIT_SUCCESS_CODE;
    if (Options.Mode == TUiMode::Quiet) {
        ExitCode = RunQuietInstallation(Options, LogFile);
    } else {
        INITCOMMONCONTROLSEX Controls{sizeof(Controls), ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
        InitCommonControlsEx(&Controls);
        static TInstallerForm Form;
        auto PreTranslate = [](MSG& Msg) { return Form.Handle() && Form.PreTranslateMessage(Msg); };
        CorvelUtils::SetMessagePump([PreTranslate] { CorvelUtils::PumpPendingMessages(PreTranslate); });
        Form.Create(ShowCommand, Options, LogFile);

        MSG Msg;
        while (GetMessageW(&Msg, nullptr, 0, 0) > 0) {
            if (PreTranslate(Msg))
                continue;
            TranslateMessage(&Msg);
            DispatchMessageW(&Msg);
        }
        ExitCode = static_cast<int>(Msg.wParam);
    }
    OleUninitialize();
    return ExitCode;
}
