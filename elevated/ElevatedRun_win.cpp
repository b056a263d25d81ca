// The start and the end that the installer and the removal program share.
#include "ElevatedRun_win.h"

#include "FolderPrompt_win.h"
#include "LogFile_win.h"
#include "MessageDlg_win.h"
#include "ProductFacts.h"
#include "SafePaths_win.h"
#include "TextWindow_win.h"
#include "Text_win.h"
#include "Win32Handle_win.h"
#include "WorkingFolder.h"

#include <windows.h>
#include <objbase.h>
#include <sddl.h>
#include <shellapi.h>

#include <optional>

namespace CorvelInstaller {

using CorvelWindowKit::MessageDlg;
using CorvelWindowKit::ShowMessage;
using CorvelWindowKit::TDialogButton;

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

namespace {

void ErrorBox(const std::wstring& Text)
{
    MessageBoxW(nullptr, Text.c_str(), CorvelFacts::INSTALLER_TITLE, MB_OK | MB_ICONERROR);
}

const wchar_t ANOTHER_RUN_TEXT[] =
    L"Corvel's installer or its removal is already running on this PC. Let it finish, then start this one again.";

// The lock that says an elevated run is under way: a mutex in the global namespace, which only
// administrators and the system may open (a standard user cannot make one there either, so none
// can take the name first). Nothing when another run holds it; an empty handle when no lock could
// be made at all, where the run goes on as it would without one.
std::optional<CorvelUtils::THandle> TakeTheRunLock()
{
    PSECURITY_DESCRIPTOR Descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;GA;;;BA)(A;;GA;;;SY)", SDDL_REVISION_1,
                                                              &Descriptor, nullptr))
        Descriptor = nullptr;
    SECURITY_ATTRIBUTES Attributes{sizeof Attributes, Descriptor, FALSE};
    CorvelUtils::THandle Lock(CreateMutexW(&Attributes, TRUE, L"Global\\CorvelElevatedRun"));
    const DWORD Error = GetLastError();
    if (Descriptor)
        LocalFree(Descriptor);
    // Made by another run, or refused to us because it is another's: that run goes on alone.
    if ((Lock && Error == ERROR_ALREADY_EXISTS) || (!Lock && Error == ERROR_ACCESS_DENIED))
        return std::nullopt;
    return Lock;
}

// The options in a window that fits the screen, below why a command line was refused when it was.
void ShowOptions(const std::wstring& Refusal)
{
    const std::wstring Help = OptionsHelpText();
    const std::size_t FirstLineEnd = Help.find(L"\r\n");
    if (Refusal.empty())
        CorvelWindowKit::ShowTextWindow(CorvelFacts::INSTALLER_TITLE, Help.substr(0, FirstLineEnd),
                                        Help.substr(FirstLineEnd + 2));
    else
        CorvelWindowKit::ShowTextWindow(CorvelFacts::INSTALLER_TITLE, Refusal, Help);
}

// The wizard's start-up questions, asked before its window is shown, until the session has a
// working folder or start-up ends.
TStartUpVerdict AskUntilDecided(TStartUpSession& Session, TStartUpVerdict Verdict)
{
    while (Verdict.Action == TStartUpAction::Ask) {
        if (MessageDlg(nullptr, Verdict.Title, Verdict.Text, {TDialogButton::Yes, TDialogButton::Close}) != IDYES)
            return Session.Declined();
        const auto Folder = AskForFolder();
        Verdict = Folder ? Session.Picked(*Folder) : Session.PickerCancelled();
    }
    return Verdict;
}

} // namespace

int RunElevated(const std::vector<std::wstring>& Arguments, const std::function<TStartUpCheck()>& CheckOwnFile,
                const std::function<int(const TElevatedRun&)>& Work)
{
    const TOptionsParse Parse = ParseInstallerOptions(Arguments);
    const TInstallerOptions& Options = Parse.Options;
    // /quiet and /passive ask nothing: a refusal goes to the log and the exit code only.
    const bool ShowsBoxes = Options.Mode == TUiMode::Wizard;

    // Asking for the options is not a run: no log file.
    if (Options.Help && Parse.Error.empty()) {
        ShowOptions(L"");
        return EXIT_SUCCESS_CODE;
    }

    // Every run writes its log, for support; a run that cannot does not start.
    TLogFile LogFile;
    std::wstring LogProblem;
    if (Options.LogFile) {
        LogProblem = LogFile.OpenGiven(*Options.LogFile);
    } else {
        const std::wstring Logs = DefaultLogFolder();
        LogProblem = Logs.empty() ? L"Corvel's log folder could not be made safe." : LogFile.OpenNew(Logs);
        // Corvel's log folder could not take it (full, or not safe): the Windows folder's Temp,
        // which only administrators can change.
        if (!LogProblem.empty()) {
            if (const std::wstring Second = LogFile.OpenNew(WindowsTempFolder()); Second.empty())
                LogProblem.clear();
            else
                LogProblem += L" " + Second;
        }
    }
    if (!LogProblem.empty()) {
        if (ShowsBoxes)
            ErrorBox(L"The log file could not be created, so the installer does not start.\r\n\r\n" + LogProblem);
        return EXIT_LOG_FAILED;
    }
    LogFile.WriteHeader(GetCommandLineW());
    TLogSink Log([&LogFile](const std::wstring& Line) { LogFile.Add(Line); });

    if (!Parse.Error.empty()) {
        Log.Add(L"Error : " + Parse.Error);
        if (ShowsBoxes)
            ShowOptions(Parse.Error.substr(0, Parse.Error.find(L"\r\n\r\n")));
        Log.Add(ExitCodeLine(EXIT_BAD_COMMAND_LINE));
        return EXIT_BAD_COMMAND_LINE;
    }
    // One installation or removal at a time on this PC, in every session: a second would import,
    // install and delete beside the first. Held until this process ends, however it ends.
    const auto RunLock = TakeTheRunLock();
    if (!RunLock) {
        Log.Add(L"Error : " + std::wstring(ANOTHER_RUN_TEXT));
        if (ShowsBoxes)
            ErrorBox(ANOTHER_RUN_TEXT);
        Log.Add(ExitCodeLine(EXIT_INSTALL_IN_PROGRESS));
        return EXIT_INSTALL_IN_PROGRESS;
    }
    // A download cut short or damaged is refused before anything is unpacked or changed. A
    // removal carries no payloads: it has nothing to check.
    const TStartUpCheck Check = CheckOwnFile && !Options.Uninstall ? CheckOwnFile() : TStartUpCheck{};
    if (!Check.Problem.empty()) {
        Log.Add(L"Error : " + Check.BoxText + L" (" + Check.Problem + L")");
        if (ShowsBoxes)
            ErrorBox(Check.BoxText);
        Log.Add(ExitCodeLine(EXIT_DAMAGED_INSTALLER));
        return EXIT_DAMAGED_INSTALLER;
    }

    OleInitialize(nullptr);
    // The desktop's shell is asked through COM to open addresses for the person at the desktop:
    // nothing it hands back may bring its own marshalling code into this elevated process.
    if (const HRESULT Secured =
            CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT, RPC_C_IMP_LEVEL_IDENTIFY,
                                 nullptr, EOAC_NO_CUSTOM_MARSHAL, nullptr);
        FAILED(Secured))
        Log.Add(CorvelUtils::DescribeWin32Failure("CoInitializeSecurity", static_cast<unsigned long>(Secured),
                                                  L"Info: COM's security for the shell could not be set."));
    int ExitCode = EXIT_SUCCESS_CODE;
    {
        TWorkingFolder Folders;
        TStartUpSession Session(Folders, Options.Mode, Options.Debug, Log);
        Session.SetApplianceSize(Check.ApplianceSize);
        TStartUpVerdict Verdict = Session.Begin(WorkingFolderParent(Options));
        Verdict = AskUntilDecided(Session, Verdict);
        if (Verdict.Action == TStartUpAction::Refuse) {
            if (!Verdict.Text.empty())
                ShowMessage(nullptr, CorvelFacts::INSTALLER_TITLE, Verdict.Text);
            ExitCode = Verdict.ExitCode;
        } else {
            ExitCode = Work({Options, Session, Log, LogFile.Path()});
        }
        Session.End();
    }
    OleUninitialize();
    Log.Add(ExitCodeLine(ExitCode));
    return ExitCode;
}

} // namespace CorvelInstaller
