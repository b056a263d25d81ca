// The journeys across programs: a fleet installation, each user's set-up in the starter, the
// installed apps' entry and the removal in its window and unattended, and an installation made
// again before Windows restarts.
#include "InstallerStepsSupport_win.h"

using namespace WinTest;
using CorvelUtils::TStringList;
using CorvelUtils::Utf8ToWide;

namespace {

const std::wstring STORE_FOLDER = L"C:\\Program Files\\Corvel\\Appliance\\";
const std::wstring STORED_APPLIANCE = STORE_FOLDER + L"corvel.ova";

// The appliance store and its record, as the installer leaves them; gone before and after the
// test, so that no other test's starter finds them.
class TApplianceStore {
public:
    TApplianceStore() { Remove(); }
    ~TApplianceStore() { Remove(); }
    TApplianceStore(const TApplianceStore&) = delete;
    TApplianceStore& operator=(const TApplianceStore&) = delete;

    static void Put(const std::string& Bytes, const std::string& RecordedSha)
    {
        CreateDirectoryW(L"C:\\Program Files\\Corvel", nullptr);
        CreateDirectoryW(STORE_FOLDER.c_str(), nullptr);
        WriteBytes(STORED_APPLIANCE, Bytes);
        HKEY Key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvel", 0, nullptr, 0,
                                  KEY_SET_VALUE | KEY_WOW64_64KEY, nullptr, &Key, nullptr),
                  ERROR_SUCCESS);
        const ULONGLONG Size = Bytes.size();
        const std::wstring Sha = CorvelUtils::Utf8ToWide(RecordedSha);
        RegSetValueExW(Key, L"ApplianceSize", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&Size), sizeof Size);
        RegSetValueExW(Key, L"ApplianceSha256", 0, REG_SZ, reinterpret_cast<const BYTE*>(Sha.c_str()),
                       static_cast<DWORD>((Sha.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(Key);
    }
    // The record as the installer wrote it: size, SHA-256, version; empty when there is none.
    static std::vector<std::wstring> Record()
    {
        ULONGLONG Size = 0;
        DWORD Bytes = sizeof Size;
        wchar_t Sha[128] = {}, Version[64] = {};
        DWORD ShaBytes = sizeof Sha, VersionBytes = sizeof Version;
        const DWORD View = RRF_SUBKEY_WOW6464KEY;
        if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvel", L"ApplianceSize", RRF_RT_REG_QWORD | View, nullptr,
                         &Size, &Bytes) != ERROR_SUCCESS ||
            RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvel", L"ApplianceSha256", RRF_RT_REG_SZ | View, nullptr,
                         Sha, &ShaBytes) != ERROR_SUCCESS ||
            RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvel", L"ApplianceVersion", RRF_RT_REG_SZ | View, nullptr,
                         Version, &VersionBytes) != ERROR_SUCCESS)
            return {};
        return {std::to_wstring(Size), Sha, Version};
    }

private:
    static void Remove()
    {
        DeleteTree(L"C:\\Program Files\\Corvel\\");
        RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Corvel", KEY_WOW64_64KEY, 0);
    }
};

// The starter's main window (the set-up window has the same class and caption), once its button
// is ready: the window is there from the start, its button waits until the set-up and
// VirtualBox's first answers are over; null when that did not come.
HWND StarterMainWindow(const TProgram& Starter)
{
    HWND Main = nullptr;
    const bool Ready = WaitUntil([&] {
        Main = Starter.FindTopWindow(L"TCorvelStarterForm", L"Corvel Starter", CorvelStarter::IdButtonStartStop);
        return Main && IsWindowEnabled(FindControl(Main, CorvelStarter::IdButtonStartStop));
    });
    return Ready ? Main : nullptr;
}

// The appended appliance in the store, with a record of its own bytes; the appliance.
std::string PutSampleAppliance()
{
    const std::string Appliance = ReadBytes(OwnFolder() + L"appended.ova");
    TApplianceStore::Put(Appliance, Sha256Of(Appliance));
    return Appliance;
}

// The starter's set-up window, driven as its user would.
struct TSetUpWindow {
    explicit TSetUpWindow(const std::wstring& StarterExe) : Program(StarterExe, L"")
    {
        // The main window comes at once; the set-up window once VirtualBox has listed the machines.
        Window = Program.WaitForWindow(L"TCorvelStarterForm", L"Corvel Starter", 30000, CorvelStarter::IdButtonSetUp);
    }
    HWND C(int Id) const { return FindControl(Window, Id); }
    bool IsSetUpWindow() const { return Window && C(CorvelStarter::IdButtonSetUp) != nullptr; }
    std::wstring Status() const { return TextOf(C(CorvelStarter::IdLabelSetUpStatus)); }
    int Bar() const { return static_cast<int>(SendMessageW(C(CorvelStarter::IdProgressSetUp), PBM_GETPOS, 0, 0)); }
    // The main window, once the set-up window has gone.
    HWND MainWindow() const { return StarterMainWindow(Program); }
    TProgram Program;
    HWND Window = nullptr;
};

// The set-up ended with both machines registered; the starter's main window is closed and its
// last poll waited for, as its file stays in use until that ends.
void ExpectBothRegisteredThenClose(const TJournal& Journal, TSetUpWindow& S, HWND Main)
{
    const auto Calls = JournalOf(Journal, "VBoxManage");
    for (const char* Registered : {"registered Corvel-Gateway-Xfce", "registered Corvel-Workstation-Xfce"})
        EXPECT_NE(std::find(Calls.begin(), Calls.end(), Registered), Calls.end()) << Registered;
    RequestClose(Main);
    EXPECT_EQ(S.Program.WaitForExit(), 0);
    EXPECT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));
    DeleteFileW((VBOX_FOLDER + L"standin-progress-ms.txt").c_str());
}

std::wstring SignedInUser()
{
    wchar_t Name[257] = {};
    DWORD Length = 257;
    GetUserNameW(Name, &Length);
    return Name;
}

} // namespace

// A shell window whose program runs elevated is no signed-in person's shell (something elevated
// put itself in its place): its token is not taken, and the machines are left to each user's
// starter, as where no shell runs.
TEST_F(InstallerSteps, AnElevatedShellDoesNotStandForThePersonAtTheDesktop)
{
    InstallVirtualBox("");
    TApplianceStore Store;
    TNoDesktopShell NoPersonsShell;
    const TDesktopShell Elevated(OwnFolder(), true);
    ASSERT_TRUE(Elevated.Ready());
    TUnattended Q(L"CorvelElevatedShell", L"/quiet /acceptlicense /type=minimal");
    EXPECT_EQ(Q.Program->WaitForExit(300000), 0);
    const auto Log = Q.LogLines();
    for (const char* Line : {"Info: Corvel's virtual machines are not imported now: the desktop's shell runs elevated, "
                             "which a signed-in person's shell never does.",
                             "Info: Corvel's virtual machines are set up for each user when they first open Corvel "
                             "Starter."})
        EXPECT_NE(std::find(Log.begin(), Log.end(), Line), Log.end()) << Line;
    EXPECT_TRUE(JournalOf(*Journal, "VBoxManage").empty()) << "nothing ran with the elevated shell's token";
}

// A deployment tool runs the installer as SYSTEM, where no one's desktop shell runs: the
// machines are not imported into anyone's VirtualBox; the verified appliance is stored and
// recorded. The user's first start of the starter then sets the machines up for that user,
// from the store, showing the import's progress, and goes on to the main window.
TEST_F(InstallerSteps, AFleetInstallationLeavesTheMachinesToEachUsersStarter)
{
    InstallVirtualBox("");
    UninstallStarter();
    TApplianceStore Store;
    const std::string Appliance = ReadBytes(OwnFolder() + L"appended.ova");
    {
        TNoDesktopShell NoShell;
        TUnattended Q(L"CorvelFleet", L"/quiet /acceptlicense /type=full");
        EXPECT_EQ(Q.Program->WaitForExit(300000), 0);
        EXPECT_EQ(Q.StatusLines(), (std::vector<std::string>{
                                       "Step 1 / 14 : Checking if VirtualBox is already installed...",
                                       "Step 6 / 14 : Detecting already existing Corvel VMs.",
                                       "Step 7 / 14 : Unpacking Corvel ova...",
                                       "Step 9 / 14 : Checking if Corvel-Starter is already installed...",
                                       "Step 10 / 14 : Unpacking Corvel-Starter installer...",
                                       "Step 11 / 14 : Installing Corvel-Starter...",
                                       "Step 14 / 14 : Installation completed!",
                                   }));
        const auto Log = Q.LogLines();
        for (const char* Line :
             {"Info: Corvel's virtual machines are not imported now: no desktop shell runs to tell who is signed in.",
              "Info: Corvel's virtual machines are set up for each user when they first open Corvel Starter."})
            EXPECT_NE(std::find(Log.begin(), Log.end(), Line), Log.end()) << Line;
    }
    EXPECT_TRUE(JournalOf(*Journal, "VBoxManage").empty()) << "VBoxManage ran for nobody";
    EXPECT_EQ(ReadBytes(STORED_APPLIANCE), Appliance);
    EXPECT_EQ(TApplianceStore::Record(),
              (std::vector<std::wstring>{std::to_wstring(Appliance.size()),
                                         CorvelUtils::Utf8ToWide(Sha256Of(Appliance)), L"" CORVEL_VERSION_TEXT}));

    // The user opens Corvel Starter for the first time.
    WriteBytes(VBOX_FOLDER + L"standin-progress-ms.txt", "200");
    TSetUpWindow S(STARTER_EXE);
    ASSERT_TRUE(S.IsSetUpWindow());
    EXPECT_EQ(TextOf(S.C(CorvelStarter::IdLabelSetUpHeading)), L"Corvel is not set up for " + SignedInUser() + L" yet");
    const std::wstring Explained = TextOf(S.C(CorvelStarter::IdLabelSetUpExplanation));
    EXPECT_NE(Explained.find(L"They will take about 0.4 GB in " + KnownFolder(FOLDERID_Profile) + L"\\VirtualBox VMs."),
              std::wstring::npos)
        << CorvelUtils::WideToUtf8(Explained);
    Click(S.C(CorvelStarter::IdButtonSetUp));
    // The bar moves within the import, and the status says how far it has come.
    int SeenWithin = -1;
    EXPECT_TRUE(WaitUntil([&] {
        const int Bar = S.Bar();
        if (Bar > 0 && Bar < 100 && S.Status().find(L"Setting up Corvel-Gateway and Corvel-Workstation... (") == 0)
            SeenWithin = Bar;
        return SeenWithin > 0;
    }));
    const HWND Main = S.MainWindow();
    ASSERT_NE(Main, nullptr);
    EXPECT_EQ(TextOf(FindControl(Main, CorvelStarter::IdButtonStartStop)), L"Start Corvel");
    const auto Calls = JournalOf(*Journal, "VBoxManage");
    EXPECT_NE(std::find(Calls.begin(), Calls.end(),
                        "args import \"" + CorvelUtils::WideToUtf8(STORED_APPLIANCE) +
                            "\" --vsys 0 --eula accept --vsys 1 --eula accept"),
              Calls.end());
    ExpectBothRegisteredThenClose(*Journal, S, Main);
}

// A stored appliance that is not the recorded one is refused and never imported; Close ends
// the starter. Cancel during the import asks VBoxManage to stop, and never kills it.
TEST_F(InstallerSteps, TheStartersSetUpRefusesADamagedStoreAndCanBeCancelled)
{
    ASSERT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));
    InstallVirtualBox("");
    TApplianceStore Store;
    const std::string Appliance = ReadBytes(OwnFolder() + L"appended.ova");
    std::string Damaged = Appliance;
    Damaged[Damaged.size() / 2] ^= 0x01;
    TApplianceStore::Put(Damaged, Sha256Of(Appliance));
    {
        TSetUpWindow S(OwnFolder() + L"CorvelStarter.exe");
        ASSERT_TRUE(S.IsSetUpWindow());
        Click(S.C(CorvelStarter::IdButtonSetUp));
        // Plain words for the student, the values for the administrator, an empty bar.
        EXPECT_TRUE(WaitUntil([&] {
            return S.Status() == L"The copy of Corvel kept on this PC is damaged, so Corvel cannot be set up from it. "
                                 L"Ask your administrator to install Corvel again.";
        })) << CorvelUtils::WideToUtf8(S.Status());
        EXPECT_EQ(TextOf(S.C(CorvelStarter::IdLabelSetUpExplanation)),
                  L"Details: The stored appliance is damaged: its SHA-256 is " +
                      CorvelUtils::Utf8ToWide(Sha256Of(Damaged)) + L", the installer recorded " +
                      CorvelUtils::Utf8ToWide(Sha256Of(Appliance)) + L".");
        EXPECT_EQ(S.Bar(), 0) << "the bar is empty: nothing was set up";
        EXPECT_FALSE(Enabled(S.C(CorvelStarter::IdButtonSetUp)));
        EXPECT_EQ(TextOf(S.C(CorvelStarter::IdButtonSetUpCancel)), L"Close");
        Click(S.C(CorvelStarter::IdButtonSetUpCancel));
        EXPECT_EQ(S.Program.WaitForExit(), 0);
    }
    for (const auto& Call : JournalOf(*Journal, "VBoxManage"))
        EXPECT_EQ(Call.rfind("args import", 0), std::string::npos) << Call;

    PutSampleAppliance();
    WriteBytes(VBOX_FOLDER + L"standin-progress-ms.txt", "500");
    TSetUpWindow S(OwnFolder() + L"CorvelStarter.exe");
    ASSERT_TRUE(S.IsSetUpWindow());
    Click(S.C(CorvelStarter::IdButtonSetUp));
    // Cancelled once VBoxManage has begun the import (the check of the copy comes first).
    EXPECT_TRUE(WaitUntil([&] { return S.Bar() > 0 && S.Status().rfind(L"Setting up", 0) == 0; }));
    Click(S.C(CorvelStarter::IdButtonSetUpCancel));
    // Cancel asks VBoxManage to stop with a console break. Wine 8 delivers no console control
    // events (GenerateConsoleCtrlEvent fails with ERROR_INVALID_HANDLE, also in a shared
    // console), so here the starter takes its other way: it says that the import cannot be
    // stopped and lets it finish, rather than killing it and leaving half-made machines behind.
    const std::wstring Refused = L"The set-up could not be stopped; it goes on to its end.";
    int BarWhenRefused = -1;
    EXPECT_TRUE(WaitUntil([&] {
        BarWhenRefused = S.Bar();
        return S.Status().find(Refused) != std::wstring::npos;
    })) << CorvelUtils::WideToUtf8(S.Status());
    EXPECT_FALSE(Enabled(S.C(CorvelStarter::IdButtonSetUpCancel)));
    // The import goes on, and so do the bar and the percentage, with the refusal beside them.
    EXPECT_TRUE(WaitUntil([&] {
        const std::wstring Status = S.Status();
        return S.Bar() > BarWhenRefused && Status.rfind(L"Setting up", 0) == 0 &&
               Status.find(Refused) != std::wstring::npos;
    })) << CorvelUtils::WideToUtf8(S.Status());
    const HWND Main = S.MainWindow();
    ASSERT_NE(Main, nullptr);
    ExpectBothRegisteredThenClose(*Journal, S, Main);
}

// Set up clicked by a message that is sent, as UI automation and assistive tools deliver it: the
// set-up ends, and the main window follows, with no other message arriving meanwhile (nothing
// here sends the starter one until the main window is there).
TEST_F(InstallerSteps, TheSetUpEndsAfterASentClickAsAfterAMouseClick)
{
    ASSERT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));
    InstallVirtualBox("");
    TApplianceStore Store;
    PutSampleAppliance();
    TSetUpWindow S(OwnFolder() + L"CorvelStarter.exe");
    ASSERT_TRUE(S.IsSetUpWindow());
    ASSERT_TRUE(SendClick(S.C(CorvelStarter::IdButtonSetUp)));
    HWND Main = nullptr;
    EXPECT_TRUE(WaitUntil([&] { return !IsWindow(S.Window) || !IsWindowVisible(S.Window); }))
        << "the set-up window stayed after its set-up ended";
    Main = S.MainWindow();
    ASSERT_NE(Main, nullptr);
    ExpectBothRegisteredThenClose(*Journal, S, Main);
}

namespace {

const std::wstring REMOVAL_PROGRAM = L"C:\\Program Files\\Corvel\\CorvelUninstall.exe";
const wchar_t* const ENTRY_KEY = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Corvel";

std::optional<std::wstring> EntryText(const wchar_t* Name)
{
    wchar_t Value[512] = {};
    DWORD Bytes = sizeof Value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, ENTRY_KEY, Name, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, Value,
                     &Bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(Value);
}

// The installed apps' entries whose name holds "Corvel" and that Settings shows (no SystemComponent).
std::vector<std::wstring> VisibleCorvelEntries()
{
    std::vector<std::wstring> Shown;
    HKEY Apps = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall", 0,
                      KEY_READ | KEY_WOW64_64KEY, &Apps) != ERROR_SUCCESS)
        return Shown;
    wchar_t Sub[256];
    for (DWORD I = 0, Length = 256;
         RegEnumKeyExW(Apps, I, Sub, &Length, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++I, Length = 256) {
        wchar_t Name[256] = {};
        DWORD NameBytes = sizeof Name, Hidden = 0, HiddenBytes = sizeof Hidden;
        if (RegGetValueW(Apps, Sub, L"DisplayName", RRF_RT_REG_SZ, nullptr, Name, &NameBytes) != ERROR_SUCCESS ||
            !std::wcsstr(Name, L"Corvel"))
            continue;
        if (RegGetValueW(Apps, Sub, L"SystemComponent", RRF_RT_REG_DWORD, nullptr, &Hidden, &HiddenBytes) ==
                ERROR_SUCCESS &&
            Hidden == 1)
            continue;
        Shown.push_back(Name);
    }
    RegCloseKey(Apps);
    return Shown;
}

std::optional<DWORD> EntryNumber(const wchar_t* Name)
{
    DWORD Value = 0, Bytes = sizeof Value;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, ENTRY_KEY, Name, RRF_RT_REG_DWORD | RRF_SUBKEY_WOW6464KEY, nullptr, &Value,
                     &Bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return Value;
}

std::vector<std::string> LinesOf(const std::wstring& LogPath)
{
    std::vector<std::string> Lines;
    const std::string Text = FileExists(LogPath) ? ReadBytes(LogPath) : "";
    for (std::size_t Start = 0, End; (End = Text.find("\r\n", Start)) != std::string::npos; Start = End + 2)
        Lines.push_back(Text.substr(Start, End - Start));
    TInstallerLogOnFailure::Remember(Lines);
    return Lines;
}

// A value of the manifest's AppsAndFeaturesEntries ("  DisplayVersion: '2.0.0'"), unquoted.
std::wstring ManifestEntry(const std::string& Manifest, const std::string& Name)
{
    const auto Entries = Manifest.find("AppsAndFeaturesEntries:\n");
    const auto At = Manifest.find(Name + ": ", Entries);
    if (Entries == std::string::npos || At == std::string::npos)
        return L"(no " + Utf8ToWide(Name) + L" in the manifest)";
    std::string Value = Manifest.substr(At + Name.size() + 2, Manifest.find('\n', At) - At - Name.size() - 2);
    if (Value.size() >= 2 && Value.front() == '\'' && Value.back() == '\'')
        Value = Value.substr(1, Value.size() - 2);
    return Utf8ToWide(Value);
}

} // namespace

// A full installation lists Corvel in Windows' installed apps. Its quiet uninstall command, as a
// deployment tool runs it, removes the starter's package, the stored appliance and the entry,
// keeps the user's machines and VirtualBox, and exits 0.
TEST_F(InstallerSteps, TheInstalledAppsEntryRemovesCorvelAndKeepsTheMachines)
{
    InstallVirtualBox("");
    UninstallStarter();
    TApplianceStore Store;
    {
        TUnattended Q(L"CorvelForRemoval", L"/quiet /acceptlicense /type=full /keepappliance");
        ASSERT_EQ(Q.Program->WaitForExit(300000), 0);
    }
    const std::wstring Quoted = L"\"" + REMOVAL_PROGRAM + L"\"";
    EXPECT_EQ(EntryText(L"DisplayName"), L"Corvel");
    EXPECT_EQ(EntryText(L"DisplayVersion"), L"" CORVEL_VERSION_TEXT);
    EXPECT_EQ(EntryText(L"Publisher"), L"Corvel");
    EXPECT_EQ(EntryText(L"DisplayIcon"), REMOVAL_PROGRAM + L",0");
    EXPECT_EQ(EntryText(L"InstallLocation"), L"C:\\Program Files\\Corvel\\");
    EXPECT_EQ(EntryText(L"UninstallString"), Quoted + L" /uninstall");
    EXPECT_EQ(EntryText(L"QuietUninstallString"), Quoted + L" /uninstall /quiet");
    // What winget and Intune are told to look for is what the installer wrote.
    const std::string Manifest = ReadBytes(L"Z:" + Utf8ToWide(CORVEL_WINGET_INSTALLER_MANIFEST));
    for (const char* Name : {"DisplayName", "Publisher", "DisplayVersion"})
        EXPECT_EQ(EntryText(Utf8ToWide(Name).c_str()), ManifestEntry(Manifest, Name)) << Name;
    EXPECT_EQ(EntryNumber(L"NoModify"), 1u);
    EXPECT_EQ(EntryNumber(L"NoRepair"), 1u);
    // One entry in the installed apps: the starter's package is there, but hidden, since Corvel's
    // entry removes it with the rest.
    EXPECT_EQ(VisibleCorvelEntries(), std::vector<std::wstring>{L"Corvel"});
    // The day it was installed, as yyyymmdd, and where to ask for help.
    const auto Date = EntryText(L"InstallDate");
    ASSERT_TRUE(Date.has_value());
    EXPECT_EQ(Date->size(), 8u);
    EXPECT_EQ(Date->find_first_not_of(L"0123456789"), std::wstring::npos) << CorvelUtils::WideToUtf8(*Date);
    EXPECT_EQ(EntryText(L"HelpLink"), L"" CORVEL_SUPPORT_FORUM_URL);
    EXPECT_EQ(EntryText(L"URLInfoAbout"), L"" CORVEL_SUPPORT_FORUM_URL);
    // The removal program and the kept appliance, in KB.
    const auto Kept = ReadBytes(REMOVAL_PROGRAM).size() + ReadBytes(STORED_APPLIANCE).size();
    EXPECT_EQ(EntryNumber(L"EstimatedSize"), static_cast<DWORD>((Kept + 1023) / 1024));
    EXPECT_TRUE(FileExists(STARTER_EXE));
    const std::string Machines = ReadBytes(VBOX_FOLDER + L"standin-machines.txt");
    ASSERT_NE(Machines.find("Corvel-Gateway-Xfce"), std::string::npos);

    // Keys another account put below Corvel's: they go with Corvel's own.
    for (const std::wstring& Planted :
         {std::wstring(L"SOFTWARE\\Corvel\\Planted\\Deeper"), std::wstring(ENTRY_KEY) + L"\\Planted"}) {
        HKEY Key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, Planted.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_64KEY,
                                  nullptr, &Key, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(Key);
    }
    const std::wstring Log = L"C:\\corvel-tests\\e2e\\CorvelRemoval.log";
    DeleteFileW(Log.c_str());
    TProgram Removal(REMOVAL_PROGRAM, L"/uninstall /quiet /log=" + Log, L"C:\\corvel-tests\\e2e\\");
    EXPECT_EQ(Removal.WaitForExit(120000), 0);
    const auto Lines = LinesOf(Log);
    EXPECT_TRUE(Has(Lines, "Step 5 / 5 : Corvel has been removed."));
    EXPECT_TRUE(Has(Lines, "Info: VirtualBox and the Microsoft Visual C++ runtime stay installed: other programs may "
                           "use them."));
    EXPECT_FALSE(FileExists(STARTER_EXE)) << "the starter's package is removed";
    EXPECT_FALSE(FileExists(STORED_APPLIANCE));
    EXPECT_TRUE(TApplianceStore::Record().empty());
    EXPECT_FALSE(EntryText(L"DisplayName").has_value());
    for (const wchar_t* Gone : {L"SOFTWARE\\Corvel", ENTRY_KEY}) {
        HKEY Key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, Gone, 0, KEY_READ | KEY_WOW64_64KEY, &Key), ERROR_FILE_NOT_FOUND)
            << CorvelUtils::WideToUtf8(Gone);
        if (Key)
            RegCloseKey(Key);
    }
    // The running program's own file goes now or, where Windows holds it, at the next restart.
    if (FileExists(REMOVAL_PROGRAM)) {
        EXPECT_TRUE(Has(Lines, "Info: " + CorvelUtils::WideToUtf8(REMOVAL_PROGRAM) +
                                   " is in use; Windows removes it when it restarts."));
    }
    EXPECT_EQ(ReadBytes(VBOX_FOLDER + L"standin-machines.txt"), Machines) << "the machines stay";
    EXPECT_TRUE(FileExists(VBOX_FOLDER + L"VBoxManage.exe")) << "VirtualBox stays";
    for (const auto& Call : JournalOf(*Journal, "VBoxManage"))
        EXPECT_EQ(Call.find("unregistervm"), std::string::npos) << Call;
}

// With /deletemachines the signed-in user's machines go too: a running one is powered off
// first, then each is unregistered with its files, as that user.
TEST_F(InstallerSteps, RemovingWithDeleteMachinesDeletesTheUsersMachines)
{
    ASSERT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));
    InstallVirtualBox("Corvel-Gateway-Xfce|g|running\nCorvel-Workstation-Xfce|w|poweroff\nOther|o|poweroff\n");
    TUnattended Q(L"CorvelRemoveMachines", L"/uninstall /quiet /deletemachines");
    EXPECT_EQ(Q.Program->WaitForExit(120000), 0);
    std::vector<std::string> Calls;
    for (const auto& Call : JournalOf(*Journal, "VBoxManage"))
        if (Call.rfind("args list", 0) != 0)
            Calls.push_back(Call);
    EXPECT_EQ(Calls, (std::vector<std::string>{
                         "args unregistervm Corvel-Workstation-Xfce --delete",
                         "deleted Corvel-Workstation-Xfce",
                         "args controlvm Corvel-Gateway-Xfce poweroff",
                         "args unregistervm Corvel-Gateway-Xfce --delete",
                         "deleted Corvel-Gateway-Xfce",
                     }));
    EXPECT_EQ(ReadBytes(VBOX_FOLDER + L"standin-machines.txt"), "Other|o|poweroff\n") << "only Corvel's go";
    const auto Log = Q.LogLines();
    EXPECT_TRUE(Has(Log, "Step 5 / 5 : Corvel has been removed."));
    // The administrator asked for the machines' deletion: a running one is turned off, and the log says so.
    EXPECT_TRUE(Has(Log, "Info: Corvel-Gateway-Xfce was running; it is turned off to be deleted, as asked."));
}

// A deployment tool removing Corvel as SYSTEM with /deletemachines: no one's machines can be
// deleted there, so the rest of Corvel goes and the run ends with 1603, naming the machines.
TEST_F(InstallerSteps, AsSystemTheRemovalRemovesTheRestAndNamesTheMachinesLeft)
{
    ASSERT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));
    InstallVirtualBox("Corvel-Gateway-Xfce|g|poweroff\nCorvel-Workstation-Xfce|w|poweroff\n");
    TApplianceStore Store;
    PutSampleAppliance();
    TNoDesktopShell NoShell;
    TUnattended Q(L"CorvelRemoveAsSystem", L"/quiet /deletemachines", OwnFolder() + L"CorvelUninstall.exe");
    EXPECT_EQ(Q.Program->WaitForExit(120000), 1603);
    EXPECT_TRUE(TApplianceStore::Record().empty()) << "the stored appliance went all the same";
    const auto Log = Q.LogLines();
    EXPECT_TRUE(Has(Log, "Error : Corvel's virtual machines could not be deleted."));
    EXPECT_TRUE(Has(Log, "Error: left on this PC: Corvel's virtual machines (Corvel-Workstation-Xfce, "
                         "Corvel-Gateway-Xfce) wherever a user has them. Each user can delete them in VirtualBox, or "
                         "run the removal with /deletemachines while signed in."));
    EXPECT_NE(ReadBytes(VBOX_FOLDER + L"standin-machines.txt").find("Corvel-Workstation-Xfce"), std::string::npos);
}

// In the removal window, a running machine is turned off only on the person's yes: No keeps it,
// and the last line says what was deleted and what was kept.
TEST_F(InstallerSteps, TheRemovalWindowAsksBeforeTurningOffARunningMachine)
{
    ASSERT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));
    InstallVirtualBox("Corvel-Gateway-Xfce|g|poweroff\nCorvel-Workstation-Xfce|w|running\n");
    TProgram Removal(OwnFolder() + L"CorvelUninstall.exe", L"", L"C:\\corvel-tests\\e2e\\");
    const HWND Form = Removal.WaitForWindow(L"TRemovalForm", L"Remove Corvel");
    ASSERT_NE(Form, nullptr);
    auto C = [&](int Id) { return FindControl(Form, Id); };
    Click(C(IdCheckBoxDeleteMachines));
    ASSERT_TRUE(WaitUntil([&] { return Checked(C(IdCheckBoxDeleteMachines)); }));
    Click(C(IdButtonRemove));
    const HWND Question = Removal.WaitForWindow(L"#32770", L"Remove Corvel");
    ASSERT_NE(Question, nullptr);
    EXPECT_NE(TextOfControls(Question).find(L"Corvel-Workstation-Xfce is running. Turn it off now and delete it with "
                                            L"its disks? Work not saved in it is lost."),
              std::wstring::npos);
    for (const auto& Call : JournalOf(*Journal, "VBoxManage"))
        EXPECT_EQ(Call.find("poweroff"), std::string::npos) << "nothing turned off before the answer: " << Call;
    // Yes deletes the machine with its disks: No is the default, and Enter, typed, answers it.
    EXPECT_TRUE(WaitUntil([&] { return FocusedControl(Question) == FindControl(Question, IDNO); }, 5000));
    EXPECT_TRUE(GetWindowLongPtrW(FindControl(Question, IDNO), GWL_STYLE) & BS_DEFPUSHBUTTON);
    SetForegroundWindow(Question);
    TypeKey(VK_RETURN);
    EXPECT_TRUE(WaitUntil([&] { return TextOf(C(IdLabelRemovalStatus)).rfind(L"Corvel has been removed.", 0) == 0; }))
        << CorvelUtils::WideToUtf8(TextOf(C(IdLabelRemovalStatus)));
    const std::wstring Last = TextOf(C(IdLabelRemovalStatus));
    EXPECT_NE(Last.find(L"Deleted with their disks: Corvel-Gateway-Xfce."), std::wstring::npos)
        << CorvelUtils::WideToUtf8(Last);
    EXPECT_NE(Last.find(L"Kept, as they were running: Corvel-Workstation-Xfce."), std::wstring::npos);
    EXPECT_EQ(ReadBytes(VBOX_FOLDER + L"standin-machines.txt"), "Corvel-Workstation-Xfce|w|running\n");
    Click(C(IdButtonRemovalCancel));
    EXPECT_EQ(Removal.WaitForExit(), 0);
}

// Only one machine is the user's: the starter names the missing one and what to do, imports
// nothing (a second copy would be "Corvel-Gateway-Xfce 1"), and goes on to its main window.
TEST_F(InstallerSteps, TheStarterNamesALoneMachineAndImportsNothing)
{
    ASSERT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));
    InstallVirtualBox("Corvel-Gateway-Xfce|g|poweroff\n");
    TApplianceStore Store;
    PutSampleAppliance();
    TProgram Starter(OwnFolder() + L"CorvelStarter.exe", L"");
    const HWND Box = Starter.WaitForWindow(L"#32770", L"Corvel Starter");
    ASSERT_NE(Box, nullptr);
    const std::wstring Said = TextOfControls(Box);
    EXPECT_NE(Said.find(L"Only Corvel-Gateway-Xfce is set up in your VirtualBox; Corvel-Workstation-Xfce is missing"),
              std::wstring::npos)
        << CorvelUtils::WideToUtf8(Said);
    PostMessageW(Box, WM_COMMAND, IDOK, 0);
    const HWND Main = StarterMainWindow(Starter);
    EXPECT_NE(Main, nullptr);
    for (const auto& Call : JournalOf(*Journal, "VBoxManage"))
        EXPECT_EQ(Call.rfind("args import", 0), std::string::npos) << Call;
    if (Main)
        RequestClose(Main);
    EXPECT_EQ(Starter.WaitForExit(), 0);
    EXPECT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));
}

// The removal window as the installed apps' entry opens it: what goes and what stays, the box
// off at first; Remove with the box off removes Corvel and keeps the machines; Close ends it.
// The removal program is a program of its own, not a copy of the installer: opened without
// arguments (from its folder), it offers the removal; it has no wizard to show.
TEST_F(InstallerSteps, TheRemovalProgramOpensItsWindowWithoutArguments)
{
    TProgram Removal(OwnFolder() + L"CorvelUninstall.exe", L"", L"C:\\corvel-tests\\e2e\\");
    const HWND Form = Removal.WaitForWindow(L"TRemovalForm", L"Remove Corvel");
    ASSERT_NE(Form, nullptr);
    EXPECT_EQ(Removal.FindTopWindow(L"TInstallerForm"), nullptr);
    EXPECT_LT(ReadBytes(OwnFolder() + L"CorvelUninstall.exe").size(),
              ReadBytes(OwnFolder() + L"installer_without_payloads.exe").size())
        << "the removal program carries none of the installer's pages and steps";
    PressKey(Form, VK_ESCAPE);
    EXPECT_EQ(Removal.WaitForExit(), 1602) << "cancelled before anything was done";
}

TEST_F(InstallerSteps, TheRemovalWindowRemovesCorvelAndKeepsTheMachinesUnlessTicked)
{
    ASSERT_TRUE(WaitForNoProcess(L"VBoxManage.exe"));
    InstallVirtualBox("Corvel-Gateway-Xfce|g|poweroff\nCorvel-Workstation-Xfce|w|poweroff\n");
    TApplianceStore Store;
    PutSampleAppliance();
    TProgram Removal(OwnFolder() + L"CorvelInstaller.exe", L"/uninstall", L"C:\\corvel-tests\\e2e\\");
    const HWND Form = Removal.WaitForWindow(L"TRemovalForm", L"Remove Corvel");
    ASSERT_NE(Form, nullptr);
    auto C = [&](int Id) { return FindControl(Form, Id); };
    EXPECT_EQ(TextOf(C(IdLabelRemovalWhat)), REMOVAL_WHAT_TEXT);
    EXPECT_FALSE(Checked(C(IdCheckBoxDeleteMachines)));
    EXPECT_EQ(TextOf(C(IdCheckBoxDeleteMachines)).rfind(L"Also delete Corvel's virtual machines and their disks", 0),
              0u);
    // Clicks sent as assistive tools send them end the removal as mouse clicks do.
    ASSERT_TRUE(SendClick(C(IdButtonRemove)));
    EXPECT_TRUE(WaitUntil([&] { return TextOf(C(IdLabelRemovalStatus)).rfind(L"Corvel has been removed.", 0) == 0; }))
        << CorvelUtils::WideToUtf8(TextOf(C(IdLabelRemovalStatus)));
    EXPECT_EQ(TextOf(C(IdButtonRemovalCancel)), L"Close");
    EXPECT_TRUE(TApplianceStore::Record().empty());
    EXPECT_NE(ReadBytes(VBOX_FOLDER + L"standin-machines.txt").find("Corvel-Gateway-Xfce"), std::string::npos)
        << "the machines stay";
    ASSERT_TRUE(SendClick(C(IdButtonRemovalCancel)));
    EXPECT_EQ(Removal.WaitForExit(), 0);
}

namespace {

const wchar_t* const SESSION_MANAGER = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// What an older removal program did with its own running file: Windows deletes it, and Corvel's
// folder, when it next starts.
void LeaveDeleteAtRestart(const std::wstring& Path)
{
    std::wstring Text;
    DWORD Bytes = 0;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, SESSION_MANAGER, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr,
                     nullptr, &Bytes) == ERROR_SUCCESS &&
        Bytes > 2 * sizeof(wchar_t)) {
        Text.resize(Bytes / sizeof(wchar_t));
        RegGetValueW(HKEY_LOCAL_MACHINE, SESSION_MANAGER, L"PendingFileRenameOperations", RRF_RT_REG_MULTI_SZ, nullptr,
                     Text.data(), &Bytes);
        Text.resize(Bytes / sizeof(wchar_t) - 1); // without the list's terminator
    }
    for (const std::wstring& Entry : {Path, Path.substr(0, Path.find_last_of(L'\\'))})
        Text += L"\\??\\" + Entry + L'\0' + L'\0';
    Text += L'\0';
    HKEY Key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, SESSION_MANAGER, 0, KEY_SET_VALUE, &Key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(Key, L"PendingFileRenameOperations", 0, REG_MULTI_SZ,
                             reinterpret_cast<const BYTE*>(Text.data()), static_cast<DWORD>(Text.size() * 2)),
              ERROR_SUCCESS);
    RegCloseKey(Key);
}

// Windows' restart as far as files go: Wine's wineboot -r carries out the pending renames.
void Restart()
{
    TProgram Boot(L"C:\\windows\\system32\\wineboot.exe", L"-r");
    ASSERT_EQ(Boot.WaitForExit(60000), 0);
}

} // namespace

// Remove, then install again before Windows restarts: the removal program moved its own running
// file out of Corvel's folder, so the restart takes nothing of the new installation; and what an
// older removal program left to the restart in that folder is cancelled by the installation.
TEST_F(InstallerSteps, AnInstallationBeforeTheRestartKeepsItsRemovalProgram)
{
    InstallVirtualBox("");
    UninstallStarter();
    const std::wstring Folder = L"C:\\Program Files\\Corvel";
    {
        TUnattended Q(L"CorvelBeforeRestart", L"/quiet /acceptlicense /type=minimal");
        ASSERT_EQ(Q.Program->WaitForExit(300000), 0);
    }
    ASSERT_TRUE(FileExists(REMOVAL_PROGRAM));
    const std::wstring Log = L"C:\\corvel-tests\\e2e\\CorvelRemovedBeforeRestart.log";
    DeleteFileW(Log.c_str());
    {
        TProgram Removal(REMOVAL_PROGRAM, L"/uninstall /quiet /log=" + Log, L"C:\\corvel-tests\\e2e\\");
        ASSERT_EQ(Removal.WaitForExit(120000), 0);
    }
    const auto Lines = LinesOf(Log);
    EXPECT_FALSE(FileExists(REMOVAL_PROGRAM)) << "nothing of Corvel's folder waits for the restart";
    EXPECT_EQ(GetFileAttributesW(Folder.c_str()), INVALID_FILE_ATTRIBUTES);
    // Windows (and Wine) keep a running program's file from being deleted, not from being moved.
    const std::string MovedPrefix =
        "Info: " + CorvelUtils::WideToUtf8(REMOVAL_PROGRAM) + " is in use; it was moved to ";
    const auto Moved =
        std::find_if(Lines.begin(), Lines.end(), [&](const std::string& L) { return L.rfind(MovedPrefix, 0) == 0; });
    ASSERT_NE(Moved, Lines.end());
    const std::wstring Aside =
        CorvelUtils::Utf8ToWide(Moved->substr(MovedPrefix.size(), Moved->find(", which") - MovedPrefix.size()));
    // Below a folder of Corvel's that only administrators change, never in a Temp folder where
    // any user may take the name once a cleaner has removed the file.
    EXPECT_EQ(Aside.rfind(L"C:\\ProgramData\\Corvel\\Removal\\CorvelUninstall-", 0), 0u)
        << CorvelUtils::WideToUtf8(Aside);

    LeaveDeleteAtRestart(REMOVAL_PROGRAM);
    {
        TUnattended Q(L"CorvelAgainBeforeRestart", L"/quiet /acceptlicense /type=minimal");
        ASSERT_EQ(Q.Program->WaitForExit(300000), 0);
        EXPECT_TRUE(Has(Q.LogLines(), "Info: an earlier removal had left 2 of Corvel's files to be deleted when "
                                      "Windows restarts; that is cancelled."));
    }
    Restart();
    EXPECT_FALSE(FileExists(Aside)) << "the restart deletes the moved program";
    EXPECT_EQ(GetFileAttributesW(L"C:\\ProgramData\\Corvel\\Removal"), INVALID_FILE_ATTRIBUTES)
        << "and the folder it was moved to";
    ASSERT_TRUE(FileExists(REMOVAL_PROGRAM)) << "the restart took the new installation's removal program";
    TProgram Removal(REMOVAL_PROGRAM, L"/uninstall /quiet", L"C:\\corvel-tests\\e2e\\");
    EXPECT_EQ(Removal.WaitForExit(120000), 0);
    EXPECT_FALSE(EntryText(L"DisplayName").has_value());
}
