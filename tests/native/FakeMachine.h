#pragma once
// The fakes the removal's and the installation's tests apply their plans against: the machine
// host both programs share (what each command line it is given does, the files, registry values
// and questions it keeps, and the machine after a full installation), and beside it the
// installation's own operations (its payloads, the appliance's files, the store, the entry).
#include "CommandLineOptions.h"
#include "InstallationEngine.h"
#include "InstallationPlan.h"
#include "InstallerFile.h"
#include "PeImageFixture.h"
#include "Removal.h"
#include "UninstallEntry.h"
#include "ProductFacts.h"
#include "TextConv.h"
#include "WizardLogic.h"

#include "Sha256Hex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

using namespace CorvelInstaller;
using namespace CorvelFacts;
using CorvelUtils::TStringList;

namespace {

const std::wstring UNPACK = L"C:\\Users\\me\\AppData\\Local\\CorvelInstaller\\";
const std::string APPLIANCE = "ustar appliance bytes";
const std::string IMAGE = PeFixture::Image();

// The digest the program takes from Windows, here from OpenSSL.
class TOpenSslSha256 final : public TDigest {
public:
    void Update(const void* Data, std::size_t Count) override { Bytes.append(static_cast<const char*>(Data), Count); }
    std::string HexDigest() override { return Sha256Hex(Bytes); }

private:
    std::string Bytes;
};

// The outside programs the run starts, told apart by their command lines.
const std::wstring MACHINE_FOLDER = L"C:\\Users\\u\\VirtualBox VMs";
const std::wstring COMPANION_PATH = L"C:\\Users\\u\\Downloads\\CorvelInstaller.ova";

enum class TProgram {
    VcRedist,
    VBoxInstaller,
    ListVms,
    SystemProperties,
    Import,
    Msiexec,
    Script,
    RemovePackage,
    RunningVms,
    PowerOff,
    DeleteMachine,
    Version
};

struct TReply {
    std::uint32_t ExitCode = 0;
    std::wstring Output;
    bool CannotStart = false;
};

// What both elevated programs reach of the machine: the removal's tests need no more.
class TFakeMachineHost : public TMachineHost {
public:
    // The machine, as the test sets it up.
    std::set<std::wstring> Programs; // program files that exist
    // How each program ends; VirtualBox names the user's machine folder.
    std::map<TProgram, TReply> Replies{
        {TProgram::SystemProperties, {0, L"Default machine folder:          " + MACHINE_FOLDER + L"\r\n", false}},
        {TProgram::Version, {0, L"7.1.4r165100\r\n", false}},
        // A Hyper-V script that ran through on Windows 10 or 11.
        {TProgram::Script, {0, HYPERV_SCRIPT_CHANGED_LINE, false}}};
    std::map<TProgram, std::vector<TReply>> Script; // replies for the next calls, before Replies
    std::set<std::wstring> Folders;                 // folders that exist
    std::vector<std::wstring> KeptLogs;             // logs of programs added to the run's log
    std::vector<std::pair<int, int>> Progress;      // step, percent, as the run reported them
    std::wstring ProgramFiles = L"C:\\Program Files";
    std::optional<std::wstring> InstallDir; // recorded by VirtualBox's installer
    bool VirtualBoxInstallerPlacesVBoxManage = true;
    bool PackagePlacesStarter = true;
    // An administrator installing for themself, with plenty of room, unless a test says otherwise.
    TDesktopFacts Desktop{.ShellFound = true, .SameAccount = true, .UserName = L"PC\\me"};
    bool UserStartFails = false;  // Secondary Logon off: nothing starts as the desktop user
    bool CannotActAsUser = false; // the desktop user's token cannot be taken on
    // What the run did.
    std::vector<std::pair<int, std::wstring>> Statuses;
    TStringList StatusLog;
    std::vector<std::wstring> Commands;
    std::vector<std::wstring> AsUser; // the commands run as the desktop user
    std::map<std::wstring, std::string> Files;
    bool CancelEnabled = false;
    // What the run read of the user's machine folder, and whether it acted as the user then.
    std::vector<std::pair<std::wstring, bool>> MachineFolderReads;
    bool ActingAsUser = false;
    std::vector<TEntryValue> Entry; // Corvel's entry in the installed apps
    std::optional<TStoreRecord> StoreRecord;
    bool WindowsInstallerBusy = false; // another installation holds Windows Installer throughout
    std::optional<std::wstring> StarterProductCode;
    std::wstring RunningProgram; // the removal program that runs, which Windows removes at restart
    unsigned PausedMs = 0;
    std::vector<std::wstring> RemovedFolders;

    // The status lines as the window or the log shows them: an installation's or a removal's.
    std::wstring (*Format)(int, const std::wstring&) = [](int Step, const std::wstring& Status) {
        return StatusLine(Step, Status);
    };
    void SetNextStatus(int Step, const std::wstring& Status) override
    {
        Statuses.emplace_back(Step, Status);
        StatusLog.Add(Format(Step, Status));
    }
    CorvelUtils::TStrings& Log() override { return StatusLog; }
    void EnableCancel() override { CancelEnabled = true; }
    void ShowStepProgress(int Step, int Percent) override { Progress.emplace_back(Step, Percent); }

    std::wstring ProgramFilesFolder() override { return ProgramFiles; }
    std::optional<std::wstring> VirtualBoxInstallDir() override { return InstallDir; }
    bool FileExists(const std::wstring& Path) override { return Seen(Path), Programs.count(Path) > 0; }
    bool FolderExists(const std::wstring& Path) override { return Seen(Path), Folders.count(Path) > 0; }
    bool AsDesktopUser(const std::function<void()>& Look) override
    {
        if (CannotActAsUser || !Desktop.ShellFound)
            return false;
        ActingAsUser = true;
        Look();
        ActingAsUser = false;
        return true;
    }

    TDesktopFacts DesktopFacts() override { return Desktop; }
    bool RunAsUser(const std::wstring& CommandLine, CorvelUtils::TStrings& Output, std::uint32_t& ExitCode,
                   const CorvelUtils::TOutputSeen& OutputSeen) override
    {
        if (!Desktop.ShellFound)
            throw std::logic_error("run as a user nobody found");
        if (UserStartFails) {
            Output.Add(L"Execute: " + CommandLine);
            Output.Add(L"Could not execute command!");
            throw std::runtime_error("CreateProcessWithTokenW failed (1058)");
        }
        AsUser.push_back(CommandLine);
        if (ProgramOf(CommandLine) == TProgram::Import)
            ImportStarts();
        // The output as a pipe would deliver it: in pieces of a few bytes.
        const std::string Bytes = CorvelUtils::WideToUtf8(Replies[ProgramOf(CommandLine)].Output);
        for (std::size_t At = 0; OutputSeen && At < Bytes.size(); At += 7)
            OutputSeen(std::string_view(Bytes).substr(At, 7));
        return Run(CommandLine, Output, ExitCode);
    }

    void KeepLogText(const std::wstring& FileName) override { KeptLogs.push_back(FileName); }
    bool RemoveUninstallEntry() override { return Entry.clear(), true; }
    bool WaitForWindowsInstaller() override { return !WindowsInstallerBusy; }
    std::optional<std::wstring> RegisteredStarterProductCode() override { return StarterProductCode; }
    bool RemoveStore(const std::wstring& Folder) override
    {
        StoreRecord.reset();
        Files.erase(Folder + L"corvel.ova");
        return true;
    }
    TRemoved RemoveFile(const std::wstring& Path) override
    {
        Files.erase(Path);
        return Path == RunningProgram ? TRemoved::AtRestart : TRemoved::Now;
    }
    bool RemoveEmptyFolder(const std::wstring& Path) override { return RemovedFolders.push_back(Path), true; }
    void Pause(unsigned Milliseconds) override { PausedMs += Milliseconds; }
    bool Run(const std::wstring& CommandLine, CorvelUtils::TStrings& Output, std::uint32_t& ExitCode) override
    {
        Commands.push_back(CommandLine);
        Output.Add(L"Execute: " + CommandLine);
        const TProgram Program = ProgramOf(CommandLine);
        TReply Reply = Replies[Program];
        if (auto& Next = Script[Program]; !Next.empty()) {
            Reply = Next.front();
            Next.erase(Next.begin());
        }
        if (Reply.CannotStart) {
            Output.Add(L"Could not execute command!");
            throw std::runtime_error("the program could not be started");
        }
        if (!Reply.Output.empty())
            Output.Add(Reply.Output);
        ExitCode = Reply.ExitCode;
        const bool Installed = ExitCode == 0 || ExitCode == 3010;
        if (Installed && Program == TProgram::VBoxInstaller && VirtualBoxInstallerPlacesVBoxManage)
            Programs.insert(DEFAULT_VBOXMANAGE_PATH);
        if (Installed && Program == TProgram::Msiexec && PackagePlacesStarter)
            Programs.insert(DEFAULT_CORVEL_STARTER_PATH);
        if (Installed && Program == TProgram::RemovePackage)
            Programs.erase(DEFAULT_CORVEL_STARTER_PATH);
        return ExitCode == 0;
    }

    // The desktop user's VirtualBox home and its settings, which name the machine folder.
    std::optional<TVirtualBoxHome> VirtualBoxHome = TVirtualBoxHome{L"", L"C:\\Users\\u"};
    CorvelUtils::TSettingsRead VirtualBoxSettings{CorvelUtils::TSettingsRead::TState::Read,
                                                  "<VirtualBox><Global><SystemProperties defaultMachineFolder=\"" +
                                                      CorvelUtils::WideToUtf8(MACHINE_FOLDER) +
                                                      "\"/></Global></VirtualBox>"};
    std::vector<std::pair<std::wstring, bool>> SettingsReads; // each read of the settings, and whether as the user
    std::optional<TVirtualBoxHome> DesktopUsersVirtualBoxHome() override
    {
        return Desktop.ShellFound ? VirtualBoxHome : std::nullopt;
    }
    CorvelUtils::TSettingsRead ReadVirtualBoxSettings(const std::wstring& Path) override
    {
        SettingsReads.emplace_back(Path, ActingAsUser);
        return VirtualBoxSettings;
    }
    // Status steps in order, -1 for an error line.
    std::vector<int> Steps() const
    {
        std::vector<int> S;
        for (const auto& [Step, Text] : Statuses)
            S.push_back(Step);
        return S;
    }
    std::wstring LastStatus() const
    {
        return Statuses.empty() ? L"" : Format(Statuses.back().first, Statuses.back().second);
    }
    bool Ran(TProgram Program) const
    {
        return std::any_of(Commands.begin(), Commands.end(), [&](const auto& C) { return ProgramOf(C) == Program; });
    }
    bool Logged(const std::wstring& Line) const
    {
        const auto& All = StatusLog.All();
        return std::find(All.begin(), All.end(), Line) != All.end();
    }

    static TProgram ProgramOf(const std::wstring& CommandLine)
    {
        const std::pair<const wchar_t*, TProgram> Marks[] = {
            {L"msiexec /x", TProgram::RemovePackage},
            {L" list runningvms", TProgram::RunningVms},
            {L" controlvm ", TProgram::PowerOff},
            {L" unregistervm ", TProgram::DeleteMachine},
            {L"vcredist.exe", TProgram::VcRedist},
            {L"vbox.exe", TProgram::VBoxInstaller},
            {L" list vms", TProgram::ListVms},
            {L" import ", TProgram::Import},
            {L" list systemproperties", TProgram::SystemProperties},
            {L" --version", TProgram::Version},
            {L"msiexec", TProgram::Msiexec},
            {L".bat", TProgram::Script},
        };
        for (const auto& [Mark, Program] : Marks)
            if (CommandLine.find(Mark) != std::wstring::npos)
                return Program;
        throw std::logic_error("a command line the fake machine does not know");
    }

    // Notes a read of the user's machine folder (the programs' paths are the machine's own).
    void Seen(const std::wstring& Path)
    {
        if (Path.rfind(MACHINE_FOLDER, 0) == 0)
            MachineFolderReads.emplace_back(Path, ActingAsUser);
    }

protected:
    virtual void ImportStarts() {}
};

// The installation's fake: the machine host and the installation's own operations.
class TFakeMachine final : public TFakeMachineHost, public TInstallationHost {
public:
    TFakeMachine()
    {
        for (const auto& P : CARRIED_PAYLOADS)
            Payloads[P.Resource] = "payload " + CorvelUtils::WideToUtf8(P.Resource);
        Payloads[UNINSTALLER.Resource] = "payload UNINSTALLER";
        Payloads[OVAINFO.Resource] = OvaInfoText(static_cast<std::int64_t>(APPLIANCE.size()), Sha256Hex(APPLIANCE));
        InstallerFile = IMAGE + APPLIANCE;
    }

    std::map<std::wstring, std::string> Payloads; // what the installer carries
    std::string InstallerFile;                    // the installer's own file
    std::optional<std::string> CompanionFile;     // the file beside it, when there is one
    bool CompanionReadableToUser = true;          // the desktop user may read it where it lies
    // Where it lies, as its handle tells: a plain file on this PC's own drive unless a case says.
    std::function<TCompanionLook()> CompanionWhere = [] {
        TCompanionLook Look;
        Look.DiskFile = Look.LocalVolume = true;
        Look.FinalPath = COMPANION_PATH;
        return Look;
    };
    bool InstallerFileUnreadable = false;
    std::optional<std::wstring> RegisteredStarter; // registered by Windows Installer
    std::optional<std::wstring> StarterVersion;    // the registered package's version
    std::set<std::wstring> Unwritable;             // files that cannot be written whole
    std::optional<std::uint64_t> FreeBytes = 1ull << 40;
    bool StoreUsable = true;

    std::vector<std::wstring> Deleted;
    std::vector<std::wstring> ReadableToUser; // files given an access entry for the desktop user
    std::vector<std::wstring> StoresPrepared;
    std::vector<std::wstring> FreeSpaceAsked;
    int CompanionsOpen = 0;            // companion streams alive now
    std::vector<bool> ReadTriedAsUser; // whether each try to read the companion was made as the user
    std::optional<bool> CompanionHeldAtImport;
    bool EntryUnwritable = false;
    std::vector<std::wstring> PendingDeletes; // what Windows deletes when it restarts
    bool PendingDeletesUnreadable = false;
    std::optional<std::wstring> RegisteredStarterPath() override { return RegisteredStarter; }
    std::optional<std::wstring> RegisteredStarterVersion() override { return StarterVersion; }
    bool UnpackPayload(const std::wstring& ResourceName, const std::wstring& FileName) override
    {
        const auto It = Payloads.find(ResourceName);
        if (It == Payloads.end()) {
            StatusLog.Add(L"Error: could not find resource " + ResourceName);
            throw std::runtime_error("Resource not found");
        }
        return Write(FileName, It->second);
    }

    std::string PayloadText(const std::wstring& ResourceName) override
    {
        const auto It = Payloads.find(ResourceName);
        if (It == Payloads.end())
            throw std::runtime_error("Resource not found");
        return It->second;
    }

    std::unique_ptr<CorvelUtils::TStream> OpenWrittenFile(const std::wstring& FileName) override
    {
        const std::string& Bytes = Files.at(FileName);
        return std::make_unique<CorvelUtils::TMemoryStream>(std::vector<std::uint8_t>(Bytes.begin(), Bytes.end()));
    }
    std::optional<std::uint64_t> FreeBytesAt(const std::wstring& Folder) override
    {
        FreeSpaceAsked.push_back(Folder);
        Seen(Folder);
        return FreeBytes;
    }
    bool LetDesktopUserRead(const std::wstring& FileName) override
    {
        ReadableToUser.push_back(FileName);
        return true;
    }
    bool PrepareStore(const std::wstring& Folder) override
    {
        StoresPrepared.push_back(Folder);
        StoreRecord.reset();
        Files.erase(Folder + L"corvel.ova");
        return StoreUsable;
    }
    bool WriteStoreRecord(const TStoreRecord& Record) override
    {
        StoreRecord = Record;
        return true;
    }
    bool MakeCorvelFolder(const std::wstring& Folder) override { return Folders.insert(Folder), true; }
    std::uint64_t FileBytes(const std::wstring& Path) override
    {
        const auto It = Files.find(Path);
        return It == Files.end() ? 0 : It->second.size();
    }
    bool WriteUninstallEntry(const std::vector<TEntryValue>& Values) override
    {
        if (EntryUnwritable)
            return false;
        Entry = Values;
        return true;
    }
    std::optional<std::size_t> CancelPendingDeletes(const std::wstring& Folder) override
    {
        if (PendingDeletesUnreadable)
            return std::nullopt;
        return std::erase_if(PendingDeletes, [&](const std::wstring& P) { return P.rfind(Folder, 0) == 0; });
    }
    std::unique_ptr<CorvelUtils::TStream> OpenInstallerFile() override
    {
        if (InstallerFileUnreadable)
            throw std::runtime_error("the installer file could not be opened");
        return std::make_unique<CorvelUtils::TMemoryStream>(
            std::vector<std::uint8_t>(InstallerFile.begin(), InstallerFile.end()));
    }

    // Counts itself among the open companions while it lives: those keep writers out.
    class THeldCompanion final : public CorvelUtils::TStream {
    public:
        THeldCompanion(const std::string& Bytes, int& Open)
            : Bytes(std::vector<std::uint8_t>(Bytes.begin(), Bytes.end())), Open(Open)
        {
            ++Open;
        }
        ~THeldCompanion() override { --Open; }
        std::int64_t Position() const override { return Bytes.Position(); }
        void Seek(std::int64_t P) override { Bytes.Seek(P); }
        std::int64_t Size() const override { return Bytes.Size(); }
        std::size_t Read(void* Buffer, std::size_t Count) override { return Bytes.Read(Buffer, Count); }

    private:
        CorvelUtils::TMemoryStream Bytes;
        int& Open;
    };
    std::unique_ptr<CorvelUtils::TStream> OpenCompanionFile() override
    {
        if (!CompanionFile)
            throw std::runtime_error("the companion file could not be opened");
        return std::make_unique<THeldCompanion>(*CompanionFile, CompanionsOpen);
    }
    std::wstring CompanionFilePath() override { return COMPANION_PATH; }
    std::wstring VBoxManageFileVersion = L"7.1.4"; // what VBoxManage.exe's version resource says
    std::wstring ProgramFileVersion(const std::wstring& Path) override
    {
        return Path == DEFAULT_VBOXMANAGE_PATH ? VBoxManageFileVersion : L"";
    }
    TCompanionLook LookAtCompanion(const std::wstring& Path) override
    {
        ReadTriedAsUser.push_back(ActingAsUser);
        TCompanionLook Look;
        if (Path != COMPANION_PATH || !CompanionFile || !CompanionReadableToUser)
            return Look;
        Look = CompanionWhere();
        Look.Stream = std::make_unique<THeldCompanion>(*CompanionFile, CompanionsOpen);
        return Look;
    }
    // Hashes at once; holds the stream as the real one does until it is destroyed.
    class TDoneHashing final : public THashing {
    public:
        explicit TDoneHashing(std::unique_ptr<CorvelUtils::TStream> Stream) : Source(std::move(Stream))
        {
            TOpenSslSha256 Sha;
            char Piece[4];
            for (std::size_t Got; (Got = Source->Read(Piece, sizeof Piece)) > 0;)
                Sha.Update(Piece, Got);
            Digest = Sha.HexDigest();
        }
        std::string Wait(const std::function<void(int)>& Progress) override
        {
            Progress(100);
            return Digest;
        }

    private:
        std::unique_ptr<CorvelUtils::TStream> Source;
        std::string Digest;
    };
    std::unique_ptr<THashing> StartHashing(std::unique_ptr<CorvelUtils::TStream> Source) override
    {
        return std::make_unique<TDoneHashing>(std::move(Source));
    }

    // Copies in pieces of a few bytes, as the real copy goes in blocks.
    bool SaveStream(CorvelUtils::TStream& Source, const std::wstring& FileName) override
    {
        std::string Bytes;
        char Piece[4];
        for (std::size_t Got; (Got = Source.Read(Piece, sizeof Piece)) > 0;)
            Bytes.append(Piece, Got);
        return Write(FileName, Bytes);
    }

    std::unique_ptr<TDigest> NewSha256() override { return std::make_unique<TOpenSslSha256>(); }

    bool DeleteWrittenFile(const std::wstring& FileName) override
    {
        Deleted.push_back(FileName);
        return Files.erase(FileName) == 1;
    }

    bool Write(const std::wstring& FileName, const std::string& Bytes)
    {
        if (Unwritable.count(FileName.substr(FileName.find_last_of(L'\\') + 1))) {
            StatusLog.Add(L"Error: could not save stream to " + FileName);
            return false;
        }
        Files[FileName] = Bytes;
        StatusLog.Add(L"Info: stream saved to " + FileName);
        return true;
    }

private:
    void ImportStarts() override { CompanionHeldAtImport = CompanionsOpen > 0; }
};

TProgram ProgramKind(const std::wstring& CommandLine) { return TFakeMachineHost::ProgramOf(CommandLine); }

bool RunInstallation(TFakeMachine& Machine, TInstallationType Type, THyperVChoice HyperV)
{
    TInstallationEngine Engine(Machine, {Type, HyperV, false}, UNPACK);
    return Engine.Run();
}

} // namespace

namespace {

const std::wstring CORVEL = L"C:\\Program Files\\Corvel\\";
const std::wstring STARTER_CODE = L"{11111111-2222-3333-4444-555555555555}";

// A PC after a full installation: VirtualBox, the starter's package, the store, the entry.
TFakeMachineHost InstalledMachine()
{
    TFakeMachineHost M;
    M.Format = RemovalStatusLine;
    M.Programs = {DEFAULT_VBOXMANAGE_PATH, DEFAULT_CORVEL_STARTER_PATH};
    M.StarterProductCode = STARTER_CODE;
    M.Files[CORVEL + L"Appliance\\corvel.ova"] = APPLIANCE;
    M.StoreRecord = TStoreRecord{APPLIANCE.size(), Sha256Hex(APPLIANCE), PRODUCT_VERSION};
    M.Files[CORVEL + L"CorvelUninstall.exe"] = "payload UNINSTALLER";
    M.RunningProgram = CORVEL + L"CorvelUninstall.exe";
    M.Entry = UninstallEntryValues(CORVEL, PRODUCT_VERSION, 1, L"20261214");
    M.Replies[TProgram::ListVms].Output = L"\"Corvel-Gateway-Xfce\" {1}\r\n\"Corvel-Workstation-Xfce\" {2}\r\n";
    return M;
}

} // namespace
