// Stands in for VirtualBox's VBoxManage in tests: keeps a registry of machines in a file
// beside itself and answers the commands Corvel uses, the way the real tool does:
//   list vms                                       "name" {uuid} per machine
//   list runningvms                                the same for the running machines
//   --version                                      "7.1.4r165100", or what VBOXMANAGE_VERSION says
// Its words are English, German or Japanese, as VBOXMANAGE_LANGUAGE says; VBOXMANAGE_GATE and
// VBOXMANAGE_DELAY_MS make it answer late, as a service that starts cold does.
//   list systemproperties                          the user's machine folder
//   startvm NAME                                   fails for an unknown or running machine
//   controlvm NAME poweroff                        fails for an unknown or stopped machine
//   controlvm NAME acpipowerbutton                 asks the guest to shut down: it leaves the
//                                                  running list after the milliseconds that
//                                                  standin-acpi.txt ("NAME|ms" or "NAME|never")
//                                                  gives it, at once when it names none
//   controlvm NAME savestate                       saves and stops a running machine ("saved");
//                                                  startvm resumes it
//   showvminfo NAME --machinereadable              VMState="running", "saved", "poweroff"...;
//                                                  LogFldr="<beside the registry>\machines\NAME\Logs"
//   unregistervm NAME --delete                     fails for an unknown machine, and while it runs
//                                                  ("locked")
//   import FILE --vsys 0 --eula accept --vsys 1 --eula accept
//                                                  reads the OVA (tar members, SHA1 manifest,
//                                                  virtual system names) and registers them
// Every call is journalled with the time its process was created, so tests can order calls
// that ran at the same time. An import writes its progress to the error stream, with the
// milliseconds in standin-progress-ms.txt beside the registry between the tenths.
// A console break during an import cancels it: nothing is registered, the exit code is 1.
// The setting VBOXMANAGE_FAIL="ARGUMENTS|MESSAGE" makes the call
// with exactly those arguments fail with that message, as VirtualBox fails without VT-x.
#include "Ova.h"
#include "StandinJournal.h"
#include "TextConv.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Set by a console break (Ctrl+Break, or a program's GenerateConsoleCtrlEvent): a running import
// stops, as VirtualBox's does, and registers nothing.
volatile LONG BreakSeen = 0;

BOOL WINAPI OnConsoleBreak(DWORD Event)
{
    if (Event != CTRL_BREAK_EVENT && Event != CTRL_C_EVENT)
        return FALSE;
    InterlockedExchange(&BreakSeen, 1);
    return TRUE;
}

struct TMachine {
    std::string Name, Uuid, State;
};

std::wstring RegistryPath()
{
    wchar_t Self[MAX_PATH];
    const DWORD N = GetModuleFileNameW(nullptr, Self, MAX_PATH);
    std::wstring Path(Self, N);
    return Path.substr(0, Path.find_last_of(L'\\') + 1) + L"standin-machines.txt";
}

std::vector<TMachine> LoadMachines()
{
    std::vector<TMachine> Machines;
    std::ifstream In{std::filesystem::path(RegistryPath())};
    std::string Line;
    while (std::getline(In, Line)) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        std::istringstream Fields(Line);
        TMachine M;
        if (std::getline(Fields, M.Name, '|') && std::getline(Fields, M.Uuid, '|') && std::getline(Fields, M.State))
            Machines.push_back(M);
    }
    return Machines;
}

void SaveMachines(const std::vector<TMachine>& Machines)
{
    std::ofstream Out(std::filesystem::path(RegistryPath()), std::ios::trunc | std::ios::binary);
    for (const auto& M : Machines)
        Out << M.Name << '|' << M.Uuid << '|' << M.State << '\n';
}

std::string NewUuid(std::size_t Seed)
{
    char B[40];
    const unsigned long long T = GetTickCount64() ^ (Seed * 0x9E3779B97F4A7C15ULL);
    std::snprintf(B, sizeof B, "%08llx-%04llx-4%03llx-8%03llx-%012llx", T & 0xFFFFFFFF, (T >> 8) & 0xFFFF,
                  (T >> 20) & 0xFFF, (T >> 32) & 0xFFF, (T * 2654435761ULL) & 0xFFFFFFFFFFFFULL);
    return B;
}

std::string ReadFileBytes(const std::wstring& Path, bool& Ok)
{
    std::ifstream In(std::filesystem::path(Path), std::ios::binary);
    Ok = In.good();
    std::ostringstream S;
    S << In.rdbuf();
    return S.str();
}

// VirtualBox 7 speaks the person's language (VBOXMANAGE_LANGUAGE: "de", "ja", else English) in
// its labels and messages; names, codes and --machinereadable values stay as they are.
std::string Language() { return CorvelUtils::WideToUtf8(StandinSetting(L"VBOXMANAGE_LANGUAGE")); }

// Code: VirtualBox's error code, which it adds in a Details line, untranslated.
int Fail(const std::string& Message, const std::string& Code = "")
{
    const std::string Error = Language() == "de"   ? "Fehler"
                              : Language() == "ja" ? "\xE3\x82\xA8\xE3\x83\xA9\xE3\x83\xBC" // エラー
                                                   : "error";
    std::fprintf(stderr, "VBoxManage: %s: %s\n", Error.c_str(), Message.c_str());
    if (!Code.empty())
        std::fprintf(stderr, "VBoxManage: %s: Details: code %s, component MachineWrap, interface IMachine\n",
                     Error.c_str(), Code.c_str());
    JournalAppend(L"VBoxManage", L"failed: " + CorvelUtils::Utf8ToWide(Message));
    return 1;
}

constexpr const char* INVALID_OBJECT_STATE = "VBOX_E_INVALID_OBJECT_STATE (0x80bb0007)";

// A machine's log folder, as VirtualBox keeps it: "Logs" in the machine's folder, here beside the
// registry, "<machines>\<name>\Logs".
std::string LogFolder(const std::string& Name)
{
    std::wstring Registry = RegistryPath();
    return CorvelUtils::WideToUtf8(Registry.substr(0, Registry.find_last_of(L'\\'))) + "\\machines\\" + Name + "\\Logs";
}

// A guest asked to shut down is "stopping@<tick>" until that tick, then off.
bool Running(TMachine& M)
{
    if (M.State.rfind("stopping@", 0) == 0) {
        if (GetTickCount64() >= std::strtoull(M.State.c_str() + 9, nullptr, 10))
            M.State = "poweroff";
        else
            return true;
    }
    return M.State == "running";
}

// How long the guest takes to answer the ACPI power button; nothing: it never does.
std::optional<unsigned long long> AcpiDelay(const std::string& Name)
{
    bool Ok = false;
    const std::string Text =
        ReadFileBytes(RegistryPath().substr(0, RegistryPath().find_last_of(L'\\') + 1) + L"standin-acpi.txt", Ok);
    std::istringstream Lines(Text);
    for (std::string Line; std::getline(Lines, Line);) {
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        if (Line.rfind(Name + "|", 0) != 0)
            continue;
        const std::string Value = Line.substr(Name.size() + 1);
        if (Value == "never")
            return std::nullopt;
        return std::strtoull(Value.c_str(), nullptr, 10);
    }
    return 0;
}

TMachine* Find(std::vector<TMachine>& Machines, const std::string& Name)
{
    for (auto& M : Machines)
        if (M.Name == Name)
            return &M;
    return nullptr;
}

} // namespace

int wmain(int Argc, wchar_t** Argv)
{
    FILETIME Created{}, Dummy{};
    GetProcessTimes(GetCurrentProcess(), &Created, &Dummy, &Dummy, &Dummy);
    const unsigned long long CreatedAt =
        (static_cast<unsigned long long>(Created.dwHighDateTime) << 32) | Created.dwLowDateTime;
    JournalAppend(L"VBoxManage", L"args " + OwnCommandLineArguments() + L" @" + std::to_wstring(CreatedAt));

    // VirtualBox's service starts cold after sign-in and answers late: with VBOXMANAGE_GATE set,
    // every call waits until that file exists (a minute at most), then answers; with
    // VBOXMANAGE_DELAY_MS, it answers that much later.
    if (const std::wstring Gate = StandinSetting(L"VBOXMANAGE_GATE"); !Gate.empty())
        for (int Waited = 0; Waited < 60000 && GetFileAttributesW(Gate.c_str()) == INVALID_FILE_ATTRIBUTES;
             Waited += 20)
            Sleep(20);
    if (const std::wstring Delay = StandinSetting(L"VBOXMANAGE_DELAY_MS"); !Delay.empty())
        Sleep(static_cast<DWORD>(std::wcstoul(Delay.c_str(), nullptr, 10)));

    // Calls that run at the same time take turns with the registry.
    const HANDLE Lock = CreateMutexW(nullptr, FALSE, L"CorvelVBoxManageStandinRegistry");
    WaitForSingleObject(Lock, 30000);
    std::vector<TMachine> Machines = LoadMachines();
    std::vector<std::string> Args;
    for (int I = 1; I < Argc; ++I)
        Args.push_back(CorvelUtils::WideToUtf8(Argv[I]));

    int Code = 0;
    std::string Joined;
    for (const auto& A : Args)
        Joined += (Joined.empty() ? "" : " ") + A;
    const std::string Failure = CorvelUtils::WideToUtf8(StandinSetting(L"VBOXMANAGE_FAIL"));
    if (const auto Bar = Failure.find('|'); Bar != std::string::npos && Failure.substr(0, Bar) == Joined) {
        Code = Fail(Failure.substr(Bar + 1));
    } else if (Args.size() == 1 && Args[0] == "--version") {
        const std::wstring Version = StandinSetting(L"VBOXMANAGE_VERSION");
        std::printf("%s\n", Version.empty() ? "7.1.4r165100" : CorvelUtils::WideToUtf8(Version).c_str());
    } else if (Args.size() == 2 && Args[0] == "list" && (Args[1] == "vms" || Args[1] == "runningvms")) {
        for (auto& M : Machines)
            if (Running(M) || Args[1] == "vms")
                std::printf("\"%s\" {%s}\n", M.Name.c_str(), M.Uuid.c_str());
    } else if (Args.size() == 2 && Args[0] == "list" && Args[1] == "systemproperties") {
        // The user's machine folder, where VirtualBox puts it by default, or where a test moved it.
        std::wstring Folder = StandinSetting(L"VBOXMANAGE_MACHINE_FOLDER");
        if (Folder.empty()) {
            PWSTR Profile = nullptr;
            SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &Profile);
            Folder = std::wstring(Profile ? Profile : L"C:\\users\\user") + L"\\VirtualBox VMs";
            CoTaskMemFree(Profile);
        }
        const std::string Label = Language() == "de" ? "Standardordner f\xC3\xBCr Maschinen:  "
                                  : Language() == "ja"
                                      ? "\xE3\x83\x87\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB\xE3\x83\x88\xE3\x81\xAE"
                                        "\xE3\x83\x9E\xE3\x82\xB7\xE3\x83\xB3\xE3\x83\x95\xE3\x82\xA9\xE3\x83\xAB"
                                        "\xE3\x83\x80\xE3\x83\xBC:     " // デフォルトのマシンフォルダー
                                      : "Default machine folder:          ";
        std::printf("API version:                     7_0\n%s%s\n", Label.c_str(),
                    CorvelUtils::WideToUtf8(Folder).c_str());
    } else if (Args.size() == 2 && Args[0] == "startvm") {
        TMachine* M = Find(Machines, Args[1]);
        if (!M)
            Code = Fail("Could not find a registered machine named '" + Args[1] + "'");
        else if (Running(*M))
            Code = Fail(Language() == "de" ? "Die Maschine '" + Args[1] + "' ist bereits durch eine Sitzung gesperrt"
                                           : "The machine '" + Args[1] +
                                                 "' is already locked by a session (or being locked or unlocked)",
                        INVALID_OBJECT_STATE);
        else {
            M->State = "running";
            std::printf("Waiting for VM \"%s\" to power on...\nVM \"%s\" has been successfully started.\n",
                        M->Name.c_str(), M->Name.c_str());
        }
    } else if (Args.size() == 3 && Args[0] == "controlvm" &&
               (Args[2] == "poweroff" || Args[2] == "acpipowerbutton" || Args[2] == "savestate")) {
        TMachine* M = Find(Machines, Args[1]);
        if (!M)
            Code = Fail("Could not find a registered machine named '" + Args[1] + "'");
        else if (!Running(*M))
            Code = Fail(Language() == "de" ? "Die Maschine '" + Args[1] + "' l\xC3\xA4uft derzeit nicht"
                                           : "Machine '" + Args[1] + "' is not currently running");
        else if (Args[2] == "acpipowerbutton") {
            // Returns at once, as VirtualBox does; the guest goes when it is ready, or never.
            if (const auto Delay = AcpiDelay(M->Name))
                M->State = *Delay ? "stopping@" + std::to_string(GetTickCount64() + *Delay) : "poweroff";
        } else {
            M->State = Args[2] == "savestate" ? "saved" : "poweroff";
            std::printf("0%%...10%%...20%%...30%%...40%%...50%%...60%%...70%%...80%%...90%%...100%%\n");
        }
    } else if (Args.size() == 3 && Args[0] == "showvminfo" && Args[2] == "--machinereadable") {
        TMachine* M = Find(Machines, Args[1]);
        if (!M)
            Code = Fail("Could not find a registered machine named '" + Args[1] + "'");
        else
            std::printf("name=\"%s\"\nVMState=\"%s\"\nLogFldr=\"%s\"\n", M->Name.c_str(),
                        Running(*M) ? "running" : M->State.c_str(), LogFolder(M->Name).c_str());
    } else if (Args.size() == 3 && Args[0] == "unregistervm" && Args[2] == "--delete") {
        TMachine* M = Find(Machines, Args[1]);
        if (!M)
            Code = Fail("Could not find a registered machine named '" + Args[1] + "'");
        else if (Running(*M))
            Code = Fail(Language() == "de"
                            ? "Die Maschine '" + Args[1] + "' kann nicht abgemeldet werden, solange sie gesperrt ist"
                            : "Cannot unregister the machine '" + Args[1] + "' while it is locked",
                        INVALID_OBJECT_STATE);
        else {
            Machines.erase(Machines.begin() + (M - Machines.data()));
            JournalAppend(L"VBoxManage", L"deleted " + CorvelUtils::Utf8ToWide(Args[1]));
        }
    } else if (Args.size() == 8 && Args[0] == "import" && Args[2] == "--vsys" && Args[3] == "0" &&
               Args[4] == "--eula" && Args[5] == "accept" && Args[6] == "--vsys" && Args[7] == "1") {
        Code = Fail("the --eula option of virtual system 1 is missing");
    } else if (Args.size() == 10 && Args[0] == "import" && Args[2] == "--vsys" && Args[3] == "0" &&
               Args[4] == "--eula" && Args[5] == "accept" && Args[6] == "--vsys" && Args[7] == "1" &&
               Args[8] == "--eula" && Args[9] == "accept") {
        bool Readable = false;
        const std::string Ova = ReadFileBytes(Argv[2], Readable);
        // For a test: whether anybody could change the appliance while it is being imported.
        if (Readable && StandinSetting(L"VBOXMANAGE_TRY_WRITE") == L"1") {
            const HANDLE Writer =
                CreateFileW(Argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
            JournalAppend(L"VBoxManage",
                          Writer == INVALID_HANDLE_VALUE ? L"appliance write refused" : L"appliance write allowed");
            if (Writer != INVALID_HANDLE_VALUE)
                CloseHandle(Writer);
        }
        if (!Readable) {
            Code = Fail("Could not open the appliance '" + Args[1] + "'");
        } else {
            try {
                const auto Names = VerifyOva(Ova);
                std::printf("0%%...10%%...20%%...30%%...40%%...50%%...60%%...70%%...80%%...90%%...100%%\n"
                            "Interpreting %s...\nOK.\n",
                            Args[1].c_str());
                for (std::size_t I = 0; I < Names.size(); ++I) {
                    if (Find(Machines, Names[I])) {
                        Code = Fail("A machine named '" + Names[I] + "' already exists");
                        break;
                    }
                    Machines.push_back({Names[I], NewUuid(I + Machines.size()), "poweroff"});
                    std::printf(
                        "Virtual system %zu:\n 0: Suggested OS type: \"Linux_64\"\n 1: Suggested VM name \"%s\"\n", I,
                        Names[I].c_str());
                }
                if (Code == 0) {
                    // The import itself, as VirtualBox reports it: a tenth at a time on the error
                    // stream, as many milliseconds apart as standin-progress-ms.txt beside the
                    // registry says (none without it). A file, as the installer may start this
                    // stand-in as the desktop user, with that user's environment.
                    std::fflush(stdout);
                    bool HasPace = false;
                    const std::string PaceText = ReadFileBytes(
                        RegistryPath().substr(0, RegistryPath().find_last_of(L'\\') + 1) + L"standin-progress-ms.txt",
                        HasPace);
                    const DWORD Pause = HasPace ? static_cast<DWORD>(std::atoi(PaceText.c_str())) : 0u;
                    SetConsoleCtrlHandler(OnConsoleBreak, TRUE);
                    for (int Percent = 0; Percent <= 100 && !BreakSeen; Percent += 10) {
                        std::fprintf(stderr, Percent < 100 ? "%d%%..." : "%d%%\n", Percent);
                        std::fflush(stderr);
                        if (Percent < 100)
                            Sleep(Pause);
                    }
                    if (BreakSeen) {
                        JournalAppend(L"VBoxManage", L"import cancelled by a console break");
                        std::fprintf(stderr, "\nProgress state: E_FAIL\n");
                        Code = Fail("Appliance import failed: the operation was cancelled");
                    } else {
                        std::printf("Successfully imported the appliance.\n");
                        for (const auto& Name : Names)
                            JournalAppend(L"VBoxManage", L"registered " + CorvelUtils::Utf8ToWide(Name));
                    }
                }
            } catch (const std::exception& E) {
                Code = Fail(std::string("Appliance read failed: ") + E.what());
            }
        }
    } else {
        Code = Fail("this stand-in does not know the command: " + CorvelUtils::WideToUtf8(OwnCommandLineArguments()));
    }
    if (Code == 0)
        SaveMachines(Machines);
    ReleaseMutex(Lock);
    CloseHandle(Lock);
    return Code;
}
