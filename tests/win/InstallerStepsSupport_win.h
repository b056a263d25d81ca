#pragma once
// What the installer's whole-run tests share: the VirtualBox stand-ins put in place or taken
// away, the starter's package removed, the status lines and the journal read, the fixture that
// keeps the log of a failing run, and an unattended run of a copy of the installer.
#include "Processes_win.h"
#include "InstallerDriver_win.h"
#include "ProductSettings.h"
#include "StarterLayout.h"
#include "Sha256_win.h"
#include "TextConv.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace WinTest;
using CorvelUtils::TStringList;

namespace {

bool Has(const std::vector<std::string>& Lines, const std::string& Line)
{
    return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

const std::wstring VBOX_FOLDER = L"C:\\Program Files\\Oracle\\VirtualBox\\";
const std::wstring STARTER_EXE = L"C:\\Program Files\\CorvelStarter\\CorvelStarter.exe";

void RemoveVirtualBox()
{
    DeleteTree(VBOX_FOLDER);
    RecordVirtualBoxFolder(L"");
}

// VirtualBox as if installed, knowing the machines listed.
void InstallVirtualBox(const std::string& Machines)
{
    CreateDirectoryW(L"C:\\Program Files\\Oracle", nullptr);
    CreateDirectoryW(VBOX_FOLDER.c_str(), nullptr);
    CopyFileOrFail(OwnFolder() + L"corvel_vboxmanage_standin.exe", VBOX_FOLDER + L"VBoxManage.exe");
    CopyFileOrFail(OwnFolder() + L"corvel_virtualbox_standin.exe", VBOX_FOLDER + L"VirtualBox.exe");
    WriteBytes(VBOX_FOLDER + L"standin-machines.txt", Machines);
}

void UninstallStarter()
{
    TStringList Out;
    CorvelUtils::Execute(L"msiexec /x \"" + OwnFolder() + L"CorvelStarter.msi\" /qn", Out);
    DeleteFileW(STARTER_EXE.c_str());
}

// The status lines of a log: "Step n / 14 : ..." and "Error : ...".
std::vector<std::wstring> StatusLines(const std::vector<std::wstring>& Log)
{
    std::vector<std::wstring> S;
    for (const auto& L : Log)
        if (L.rfind(L"Step ", 0) == 0 || L.rfind(L"Error : ", 0) == 0)
            S.push_back(L);
    return S;
}

std::vector<int> StepNumbers(const std::vector<std::wstring>& Log)
{
    std::vector<int> N;
    for (const auto& L : StatusLines(Log))
        N.push_back(L.rfind(L"Step ", 0) == 0 ? std::stoi(L.substr(5)) : -1);
    return N;
}

bool HasLine(const std::vector<std::wstring>& Log, const std::wstring& Line)
{
    return std::find(Log.begin(), Log.end(), Line) != Log.end();
}

bool LogMentions(const std::vector<std::wstring>& Log, const std::wstring& Text)
{
    for (const auto& L : Log)
        if (L.find(Text) != std::wstring::npos)
            return true;
    return false;
}

std::vector<std::string> JournalOf(const TJournal& J, const std::string& Tool)
{
    std::vector<std::string> Lines;
    for (auto L : J.Lines()) {
        if (L.rfind(Tool + ": ", 0) != 0)
            continue;
        if (const auto At = L.rfind(" @"); At != std::string::npos && Tool == "VBoxManage")
            L.resize(At);
        Lines.push_back(L.substr(Tool.size() + 2));
    }
    return Lines;
}

std::string FirstOf(const std::vector<std::string>& Lines) { return Lines.empty() ? "<none>" : Lines.front(); }

struct TRunResult {
    std::vector<std::wstring> Log;
    std::wstring LogFileShown; // the log file's path as the page shows it, when it does
    bool Completed = false;
    bool CancelEnabled = false, BackEnabled = false, NextEnabled = false;
    int Progress = 0;
    bool StarterOffered = false; // "Start Corvel Starter" on the completion page
};

// Finish on the completion page with "Start Corvel Starter" unticked: the runs here look at the
// installation; starting the starter from Finish is a case of its own.
inline void FinishWithoutTheStarter(TInstaller& I)
{
    if (Visible(I.C(IdCheckBoxStartStarter)) && Checked(I.C(IdCheckBoxStartStarter)))
        Click(I.C(IdCheckBoxStartStarter));
    Click(I.C(IdButtonCancel));
}

// Licence, the two choices, Execute, and the end of the run: the completion page, or a
// failure that leaves only Cancel. Then the wizard is closed.
TRunResult RunInstallation(TInstaller& I, TControlId Type, TControlId HyperV)
{
    TRunResult R;
    I.GoToHyperVPage(Type, HyperV);
    Click(I.C(IdButtonNext));
    EXPECT_TRUE(WaitUntil([&] { return I.OnPage(IdTabSheetInstallation); }));
    EXPECT_TRUE(WaitUntil(
        [&] { return I.Completed() || (I.OnPage(IdTabSheetInstallation) && Enabled(I.C(IdButtonCancel))); }, 300000));
    R.Completed = I.Completed();
    R.Log = I.Log();
    R.CancelEnabled = Enabled(I.C(IdButtonCancel));
    R.BackEnabled = Enabled(I.C(IdButtonBack));
    R.NextEnabled = Enabled(I.C(IdButtonNext)) && Visible(I.C(IdButtonNext));
    R.Progress = static_cast<int>(SendMessageW(I.C(IdProgressBar), PBM_GETPOS, 0, 0));
    for (TControlId Id : {IdLabelInstallationLogFile, IdLabelCompleteLogFile})
        if (Visible(I.C(Id)))
            R.LogFileShown = TextOf(I.C(Id));
    if (R.Completed) {
        R.StarterOffered = Visible(I.C(IdCheckBoxStartStarter));
        FinishWithoutTheStarter(I);
    } else {
        Click(I.C(IdButtonCancel));
        if (HWND Q = I.WaitForQuestion(L"Exit Installer"))
            Click(FindControl(Q, IDYES));
    }
    // Finish ends with 0; a window closed after a failure keeps the failure's code.
    EXPECT_EQ(I.Program->WaitForExit(), R.Completed ? 0 : 1603);
    return R;
}

class InstallerSteps : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The drive search must find only what a test puts on drive C.
        DeleteTree(L"C:\\corvel-tests\\vboxmanage-standin");
        DeleteTree(L"C:\\corvel-tests\\starter-elsewhere");
        Where = std::make_unique<TSystemToolSwap>(L"where.exe", OwnFolder() + L"corvel_where_standin.exe");
        Journal = std::make_unique<TJournal>(L"C:\\corvel-tests\\steps-journal.txt");
    }
    void TearDown() override
    {
        Journal.reset();
        Where.reset();
    }
    std::unique_ptr<TSystemToolSwap> Where;
    std::unique_ptr<TJournal> Journal;
};

const std::vector<std::wstring> FULL_STATUS = {
    L"Step 1 / 14 : Checking if VirtualBox is already installed...",
    L"Step 2 / 14 : Unpacking VC++ Redistributable installer...",
    L"Step 3 / 14 : Installing VC++ Redistributable...",
    L"Step 4 / 14 : Unpacking VirtualBox installer...",
    L"Step 5 / 14 : Installing VirtualBox...",
    L"Step 6 / 14 : Detecting already existing Corvel VMs.",
    L"Step 7 / 14 : Unpacking Corvel ova...",
    L"Step 8 / 14 : Installing Corvel-Gateway and Corvel-Workstation.",
    L"Step 9 / 14 : Checking if Corvel-Starter is already installed...",
    L"Step 10 / 14 : Unpacking Corvel-Starter installer...",
    L"Step 11 / 14 : Installing Corvel-Starter...",
    L"Step 12 / 14 : Unpacking Hyper-V disable script.",
    L"Step 13 / 14 : Running Hyper-V disable script.",
    L"Step 14 / 14 : Installation completed!",
};

} // namespace

namespace {

// A SHA-256 in lower-case hex, as the build records it.
std::string Sha256Of(const std::string& Bytes)
{
    CorvelUtils::TSha256 Sha;
    Sha.Update(Bytes.data(), Bytes.size());
    return Sha.HexDigest();
}

// A copy of the installer started with Arguments, as a deployment tool starts it.
struct TUnattended {
    TUnattended(const std::wstring& Name, const std::wstring& Arguments, const std::wstring& SourceExe = L"")
    {
        CreateDirectoryW(L"C:\\corvel-tests\\e2e", nullptr);
        Exe = L"C:\\corvel-tests\\e2e\\" + Name + L".exe";
        CopyFileOrFail(SourceExe.empty() ? OwnFolder() + L"CorvelInstaller.exe" : SourceExe, Exe);
        LogPath = L"C:\\corvel-tests\\e2e\\" + Name + L".log";
        DeleteFileW(LogPath.c_str());
        DeleteFileW((LogPath + L".msi.log").c_str()); // where older versions put the package's log
        Program = std::make_unique<TProgram>(Exe, Arguments + L" /log=" + LogPath, L"C:\\corvel-tests\\e2e\\");
    }
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> Lines;
        const std::string Text = FileExists(LogPath) ? ReadBytes(LogPath) : "";
        for (std::size_t Start = 0; Start < Text.size();) {
            const auto End = Text.find("\r\n", Start);
            if (End == std::string::npos)
                break; // a line is only counted once it is whole
            Lines.push_back(Text.substr(Start, End - Start));
            Start = End + 2;
        }
        TInstallerLogOnFailure::Remember(Lines);
        return Lines;
    }
    std::vector<std::string> StatusLines() const
    {
        std::vector<std::string> S;
        for (const auto& L : LogLines())
            if (L.rfind("Step ", 0) == 0 || L.rfind("Error : ", 0) == 0)
                S.push_back(L);
        return S;
    }
    std::wstring Exe, LogPath;
    std::unique_ptr<TProgram> Program;
};

} // namespace
