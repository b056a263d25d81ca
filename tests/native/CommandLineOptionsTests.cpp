// The unattended command line as deployment tools write it.
#include "CommandLineOptions.h"
#include "TextConv.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <cwctype>

using namespace CorvelInstaller;

TEST(CommandLineOptions, Table)
{
    using T = TInstallationType;
    using H = THyperVChoice;
    struct TCase {
        std::vector<std::wstring> Args;
        bool Refused;
        TUiMode Mode;
        std::optional<T> Type;
        std::optional<H> HyperV;
    };
    const TCase Cases[] = {
        {{}, false, TUiMode::Wizard, {}, {}},
        {{L"/quiet", L"/acceptlicense"}, false, TUiMode::Quiet, {}, {}},
        {{L"-QUIET", L"-AcceptLicense", L"/Type=Minimal", L"/HYPERV=disable"},
         false,
         TUiMode::Quiet,
         T::Minimal,
         H::Disable},
        {{L"/passive", L"/acceptlicense", L"/type=none", L"/hyperv=reenable"},
         false,
         TUiMode::Passive,
         T::None,
         H::ReEnable},
        {{L"/type=full", L"/hyperv=nothing"}, false, TUiMode::Wizard, T::Full, H::DoNothing},
        // Deployment scripts pass /norestart by habit: nothing to stop, nothing refused.
        {{L"/quiet", L"/norestart", L"/acceptlicense"}, false, TUiMode::Quiet, {}, {}},
        {{L"/NoRestart=1"}, true, TUiMode::Wizard, {}, {}},
        {{L"/log"}, true, TUiMode::Wizard, {}, {}},
        {{L"/quiet"}, true, TUiMode::Quiet, {}, {}},
        {{L"/passive"}, true, TUiMode::Passive, {}, {}},
        {{L"/quiet", L"/acceptlicense", L"/type=everything"}, true, TUiMode::Quiet, {}, {}},
        {{L"/quiet", L"/acceptlicense", L"/hyperv=off"}, true, TUiMode::Quiet, {}, {}},
        {{L"/type"}, true, TUiMode::Wizard, {}, {}},
        {{L"/log="}, true, TUiMode::Wizard, {}, {}},
        {{L"/silent"}, true, TUiMode::Wizard, {}, {}},
        {{L"setup"}, true, TUiMode::Wizard, {}, {}},
        {{L"/quiet=yes", L"/acceptlicense"}, true, TUiMode::Wizard, {}, {}},
        // The debug option and its near misses keep their own rules and are never refused.
        {{L"--debug=1", L"-Debug", L"/debug", L"debug", L"-debug=1", L"--DEBUG"}, false, TUiMode::Wizard, {}, {}},
    };
    EXPECT_TRUE(ParseInstallerOptions({L"/quiet", L"/acceptlicense", L"--debug"}).Options.Debug);
    // Keeping the appliance for the PC's other users is asked for by name, never by default.
    EXPECT_TRUE(ParseInstallerOptions({L"/quiet", L"/acceptlicense", L"/KeepAppliance"}).Options.KeepAppliance);
    EXPECT_FALSE(ParseInstallerOptions({L"/quiet", L"/acceptlicense"}).Options.KeepAppliance);
    EXPECT_FALSE(ParseInstallerOptions({L"/keepappliance=no"}).Error.empty());
    EXPECT_FALSE(ParseInstallerOptions({L"-Debug", L"/debug", L"-debug=1"}).Options.Debug);
    for (const auto& C : Cases) {
        std::string Shown;
        for (const auto& A : C.Args)
            Shown += std::string(A.begin(), A.end()) + " ";
        SCOPED_TRACE(Shown);
        const TOptionsParse P = ParseInstallerOptions(C.Args);
        EXPECT_EQ(!P.Error.empty(), C.Refused);
        if (C.Refused) {
            EXPECT_NE(P.Error.find(L"/acceptlicense"), std::wstring::npos) << "the refusal lists the options";
            continue;
        }
        EXPECT_EQ(P.Options.Mode, C.Mode);
        EXPECT_EQ(P.Options.Type, C.Type);
        EXPECT_EQ(P.Options.HyperV, C.HyperV);
    }
}

TEST(CommandLineOptions, PathsHelpAndWhyALicenceIsNeeded)
{
    const auto P = ParseInstallerOptions({L"/log=C:\\Logs\\corvel.log", L"-Folder=D:\\Scratch", L"/?"});
    EXPECT_EQ(P.Error, L"");
    EXPECT_EQ(P.Options.LogFile, L"C:\\Logs\\corvel.log");
    EXPECT_EQ(P.Options.Folder, L"D:\\Scratch");
    EXPECT_TRUE(P.Options.Help);
    EXPECT_TRUE(ParseInstallerOptions({L"/HELP"}).Options.Help);
    // The log's file as the next argument, as msiexec takes it.
    const auto Spaced = ParseInstallerOptions({L"/quiet", L"/log", L"C:\\Logs\\a b.log", L"/acceptlicense"});
    EXPECT_EQ(Spaced.Error, L"");
    EXPECT_EQ(Spaced.Options.LogFile, L"C:\\Logs\\a b.log");
    EXPECT_EQ(Spaced.Options.Mode, TUiMode::Quiet);
    EXPECT_EQ(ParseInstallerOptions({L"/quiet"}).Error.rfind(L"/quiet needs /acceptlicense", 0), 0u);
}

TEST(CommandLineOptions, ExitCodesAndTheLogFileName)
{
    EXPECT_EQ(UnattendedExitCode(true, false), 0);
    EXPECT_EQ(UnattendedExitCode(true, true), 3010);
    EXPECT_EQ(UnattendedExitCode(false, true), 1603);
    EXPECT_EQ(UnattendedExitCode(false, false), 1603);
    EXPECT_EQ(UnattendedExitCode(false, false, true), 1618) << "tried again later by the deployment tool";
    EXPECT_EQ(UnattendedExitCode(true, false, true), 0) << "a later step that went through counts";
    EXPECT_EQ(DefaultLogFileName(2026, 12, 4, 9, 5, 7, L"0a1b2c3d"), L"CorvelInstaller_20261204090507_0a1b2c3d.log");
    EXPECT_EQ(ExitCodeLine(1618), L"Info: the run ends with exit code 1618: another installation was in progress "
                                  L"(often Windows Update), so a step could not run; run it again later.");
    EXPECT_EQ(ExitCodeLine(0), L"Info: the run ends with exit code 0: installed (with /uninstall: removed).");
    for (const auto& [Code, Meaning] : EXIT_CODES)
        EXPECT_NE(ExitCodeLine(Code).find(Meaning), std::wstring::npos) << Code;
    EXPECT_EQ(ExitCodeLine(5), L"Info: the run ends with exit code 5.");
}

// The help window wraps lines in a proportional font: one option to a line, never broken by hand
// (it would be broken twice), no padding that would come out ragged, and exactly the exit codes
// a run can end with.
TEST(CommandLineOptions, HelpTextListsEveryOptionAndExitCodeOnItsOwnLine)
{
    const std::wstring Help = OptionsHelpText();
    // Each line an option, an exit code, a heading or empty: none goes on from the one before.
    for (std::size_t Start = 0, End = 0; Start < Help.size(); Start = End + 2) {
        End = std::min(Help.find(L"\r\n", Start), Help.size());
        const std::wstring Line = Help.substr(Start, End - Start);
        const bool Starts =
            Line.empty() || Line[0] == L'/' || Line[0] == L'-' || iswdigit(Line[0]) || Line.back() == L':';
        EXPECT_TRUE(Starts) << CorvelUtils::WideToUtf8(Line);
        EXPECT_EQ(Line.find(L"  "), std::wstring::npos) << CorvelUtils::WideToUtf8(Line);
    }
    for (const wchar_t* Name : {L"/acceptlicense", L"/deletemachines", L"/keepappliance", L"/uninstall"})
        EXPECT_NE(Help.find(Name), std::wstring::npos) << CorvelUtils::WideToUtf8(Name);
    for (const wchar_t* Line : {L"\r\n/quiet: ", L"\r\n/passive: ", L"\r\n/acceptlicense: ", L"\r\n/norestart: ",
                                L"\r\n/keepappliance: ", L"\r\n/log=<file> or /log <file>: ", L"\r\n/folder=<folder>: ",
                                L"\r\n--debug: ", L"\r\n0: ", L"\r\n3010: ", L"\r\n1603: ", L"\r\n1618: ",
                                L"\r\n1620: ", L"\r\n1622: ", L"\r\n87: ", L"\r\n112: ", L"\r\n1602: ", L"\r\n1633: "})
        EXPECT_NE(Help.find(Line), std::wstring::npos) << std::string(Line, Line + std::wcslen(Line));
    EXPECT_EQ(Help.find(L"licence"), std::wstring::npos);
    // The log's default place is the administrators' folder, never the caller's %TEMP%.
    EXPECT_NE(Help.find(L"%ProgramData%\\Corvel\\"), std::wstring::npos);
    EXPECT_EQ(Help.find(L"%TEMP%"), std::wstring::npos);
}
