#include "CommandLineOptions.h"
#include "TextConv.h"

#include "InstallationChoices.h"

#include <algorithm>
#include <cwchar>

namespace CorvelInstaller {

bool HasDebugOption(const std::vector<std::wstring>& Arguments)
{
    for (const auto& Arg : Arguments) {
        if (Arg.size() < 2 || Arg[0] != L'-')
            continue;
        std::wstring Rest = Arg.substr(1);
        if (!Rest.empty() && Rest[0] == L'-') {
            Rest.erase(0, 1);
            if (const auto Eq = Rest.find(L'='); Eq != std::wstring::npos)
                Rest.resize(Eq);
        }
        if (Rest == COMMANDLINE_OPTION_DEBUG)
            return true;
    }
    return false;
}

std::wstring OptionsHelpText()
{
    // One option to a line with its meaning after it, wrapped by the window that shows it: its
    // font is proportional, so columns padded with spaces would come out ragged.
    std::wstring Text =
        L"Corvel Installer options (with / or -, in any letter case):\r\n"
        L"/quiet: install without any window (needs /acceptlicense)\r\n"
        L"/passive: show only the progress, ask nothing, close at the end (needs /acceptlicense)\r\n"
        L"/acceptlicense: accept the license agreement\r\n"
        L"/type=" +
        ChoiceWords(INSTALLATION_TYPE_WORDS) +
        L": the installation type (default full)\r\n"
        L"/hyperv=" +
        ChoiceWords(HYPERV_CHOICE_WORDS) +
        L": the Hyper-V choice (default nothing)\r\n"
        L"/log=<file> or /log <file>: where the log goes, in a folder only administrators can change (default "
        L"%ProgramData%\\Corvel\\Logs\\CorvelInstaller_<time>_<random>.log)\r\n"
        L"/folder=<folder>: the folder the working folder is made in\r\n"
        L"/keepappliance: keep the appliance on this PC, so that each of its users can set up Corvel's machines "
        L"from Corvel Starter\r\n"
        L"/uninstall: remove Corvel (with /quiet: without any window)\r\n"
        L"/deletemachines: with /uninstall, also delete the signed-in user's Corvel machines and their disks\r\n"
        L"/norestart: the wizard does not offer to restart the PC (unattended runs never restart it)\r\n"
        L"/? or /help: this text\r\n"
        L"--debug: keep the working folder and show the log at the end\r\n"
        L"\r\nExit codes:";
    for (const auto& [Code, Meaning] : EXIT_CODES)
        Text += L"\r\n" + CorvelUtils::DecimalText(Code) + L": " + Meaning;
    return Text;
}

TOptionsParse ParseInstallerOptions(const std::vector<std::wstring>& Arguments)
{
    TOptionsParse Parse;
    TInstallerOptions& O = Parse.Options;
    O.Debug = HasDebugOption(Arguments);
    auto Refuse = [&](const std::wstring& Why) {
        if (Parse.Error.empty())
            Parse.Error = Why + L"\r\n\r\n" + OptionsHelpText();
    };
    for (std::size_t I = 0; I < Arguments.size(); ++I) {
        const std::wstring& Argument = Arguments[I];
        std::wstring Body = Argument;
        const bool Prefixed = !Body.empty() && (Body[0] == L'/' || Body[0] == L'-');
        while (!Body.empty() && (Body[0] == L'/' || Body[0] == L'-'))
            Body.erase(0, 1);
        const auto Eq = Body.find(L'=');
        const std::wstring Name = CorvelUtils::LowerCase(Body.substr(0, Eq));
        std::optional<std::wstring> Value =
            Eq == std::wstring::npos ? std::nullopt : std::optional<std::wstring>(Body.substr(Eq + 1));
        // Deployment scripts also write the log's file as the next argument.
        if (Prefixed && Name == L"log" && !Value && I + 1 < Arguments.size())
            Value = Arguments[++I];
        // The debug option and its near misses keep their own rules: they switch debug mode
        // on or have no effect, and are never refused.
        if (Name == L"debug")
            continue;
        if (!Prefixed) {
            Refuse(L"Unknown argument: " + Argument);
            continue;
        }
        const std::wstring V = Value ? CorvelUtils::LowerCase(*Value) : L"";
        if ((Name == L"quiet" || Name == L"passive") && !Value) {
            O.Mode = Name == L"quiet" ? TUiMode::Quiet : TUiMode::Passive;
        } else if (Name == L"acceptlicense" && !Value) {
            O.AcceptLicense = true;
        } else if (Name == L"keepappliance" && !Value) {
            O.KeepAppliance = true;
        } else if (Name == L"uninstall" && !Value) {
            O.Uninstall = true;
        } else if (Name == L"deletemachines" && !Value) {
            O.DeleteMachines = true;
        } else if (Name == L"norestart" && !Value) {
            // An unattended run never restarts the PC; the wizard then does not offer it either.
            O.NoRestart = true;
        } else if ((Name == L"?" || Name == L"help") && !Value) {
            O.Help = true;
        } else if (Name == L"type" && Value) {
            if (!(O.Type = ChoiceFor(INSTALLATION_TYPE_WORDS, V)))
                Refuse(L"Unknown installation type: " + *Value);
        } else if (Name == L"hyperv" && Value) {
            if (!(O.HyperV = ChoiceFor(HYPERV_CHOICE_WORDS, V)))
                Refuse(L"Unknown Hyper-V choice: " + *Value);
        } else if ((Name == L"log" || Name == L"folder") && Value && !Value->empty()) {
            (Name == L"log" ? O.LogFile : O.Folder) = *Value;
        } else {
            Refuse(L"Unknown option: " + Argument);
        }
    }
    if (Parse.Error.empty() && O.DeleteMachines && !O.Uninstall)
        Refuse(L"/deletemachines belongs to /uninstall.");
    // Accepting the license is the user's own act: no unattended installation without it.
    if (Parse.Error.empty() && O.Mode != TUiMode::Wizard && !O.AcceptLicense && !O.Help && !O.Uninstall)
        Refuse(std::wstring(O.Mode == TUiMode::Quiet ? L"/quiet" : L"/passive") +
               L" needs /acceptlicense: installing means accepting the license agreement.");
    return Parse;
}

int UnattendedExitCode(bool Completed, bool RestartNeeded, bool AnotherInstallation)
{
    if (!Completed)
        return AnotherInstallation ? EXIT_INSTALL_IN_PROGRESS : EXIT_STEP_FAILED;
    return RestartNeeded ? EXIT_RESTART_NEEDED : EXIT_SUCCESS_CODE;
}

std::wstring ExitCodeLine(int ExitCode)
{
    for (const auto& [Code, Meaning] : EXIT_CODES)
        if (Code == ExitCode)
            return L"Info: the run ends with exit code " + CorvelUtils::DecimalText(ExitCode) + L": " + Meaning + L".";
    return L"Info: the run ends with exit code " + CorvelUtils::DecimalText(ExitCode) + L".";
}

std::wstring DefaultLogFileName(int Year, int Month, int Day, int Hour, int Minute, int Second,
                                const std::wstring& Unique)
{
    using CorvelUtils::DecimalText;
    return L"CorvelInstaller_" + DecimalText(Year, 4) + DecimalText(Month, 2) + DecimalText(Day, 2) +
           DecimalText(Hour, 2) + DecimalText(Minute, 2) + DecimalText(Second, 2) + L"_" + Unique + L".log";
}

} // namespace CorvelInstaller
