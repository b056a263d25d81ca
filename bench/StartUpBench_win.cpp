// Time from starting the installer to its first page, with a 1 GiB appliance appended and with
// a 1 GiB companion file beside it, next to the same program with the small sample appliance:
// the start-up check must not read the appliance. Then the import of that companion where it
// lies: the bytes written for it, and the time to the import next to hashing the file alone. Prints table rows; makes
// its installers in C:\corvel-bench\ from the linked image beside it and removes them afterwards.
#include "BenchSupport_win.h"
#include "PathText.h"
#include "Sha256_win.h"
#include "TextConv.h"
#include "WinTestSupport_win.h"
#include "WindowDriver_win.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::wstring FOLDER = L"C:\\corvel-bench\\";
constexpr std::uint64_t GIB = 1ull << 30;

std::wstring OwnFolder()
{
    wchar_t Self[MAX_PATH];
    const DWORD N = GetModuleFileNameW(nullptr, Self, MAX_PATH);
    std::wstring Path(Self, N);
    return Path.substr(0, Path.find_last_of(L'\\') + 1);
}

std::string ReadAll(const std::wstring& Path)
{
    std::ifstream In(Path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
}

// Writes Head, then Size bytes of a repeating pattern.
bool WriteWithTail(const std::wstring& Path, const std::string& Head, std::uint64_t Size)
{
    std::ofstream Out(Path.c_str(), std::ios::binary | std::ios::trunc);
    Out << Head;
    std::string Block(1 << 20, '\0');
    for (std::size_t I = 0; I < Block.size(); ++I)
        Block[I] = static_cast<char>(I * 2654435761u >> 13);
    for (std::uint64_t Done = 0; Done < Size; Done += Block.size())
        Out.write(Block.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(Block.size(), Size - Done)));
    return Out.good();
}

// The linked image with Record as its OVAINFO resource, saved as Exe.
bool ImageWithRecord(const std::wstring& Exe, const std::string& Record)
{
    if (!CopyFileW((OwnFolder() + L"CorvelInstaller-image.exe").c_str(), Exe.c_str(), FALSE))
        return false;
    const HANDLE Update = BeginUpdateResourceW(Exe.c_str(), FALSE);
    return Update &&
           UpdateResourceW(Update, RT_RCDATA, L"OVAINFO", MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL),
                           const_cast<char*>(Record.data()), static_cast<DWORD>(Record.size())) &&
           EndUpdateResourceW(Update, FALSE);
}

struct TFind {
    DWORD Pid;
    const wchar_t* Class;
    bool Question;
    bool Found;
};

// Seconds from CreateProcess to the first window of Class being visible (with Question, a
// question box of the program counts too: the readiness question comes before the first page on
// a PC that may not run the machines, this build machine among them); negative when it never was.
double SecondsToWindow(const std::wstring& Exe, const wchar_t* Class, bool Question)
{
    std::wstring Line = L"\"" + Exe + L"\"";
    STARTUPINFOW Si{};
    Si.cb = sizeof Si;
    PROCESS_INFORMATION Pi{};
    const double Start = Bench::Now();
    if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, FOLDER.c_str(), &Si, &Pi))
        return -1;
    double Seen = -1;
    while (Bench::Now() - Start < 60 && WaitForSingleObject(Pi.hProcess, 0) == WAIT_TIMEOUT) {
        TFind F{Pi.dwProcessId, Class, Question, false};
        EnumWindows(
            [](HWND H, LPARAM L) -> BOOL {
                auto* Find = reinterpret_cast<TFind*>(L);
                DWORD Pid = 0;
                GetWindowThreadProcessId(H, &Pid);
                wchar_t Class[64] = {};
                GetClassNameW(H, Class, 64);
                if (Pid == Find->Pid && IsWindowVisible(H) &&
                    (std::wstring(Class) == Find->Class || (Find->Question && std::wstring(Class) == L"#32770")))
                    Find->Found = true;
                return !Find->Found;
            },
            reinterpret_cast<LPARAM>(&F));
        if (F.Found) {
            Seen = Bench::Now() - Start;
            break;
        }
        Sleep(2);
    }
    TerminateProcess(Pi.hProcess, 0);
    WaitForSingleObject(Pi.hProcess, 10000);
    CloseHandle(Pi.hProcess);
    CloseHandle(Pi.hThread);
    return Seen;
}

double Best(const std::wstring& Exe, const wchar_t* Class = L"TInstallerForm", bool Question = true)
{
    double BestSeen = -1;
    for (int Round = 0; Round < 3; ++Round) {
        const double S = SecondsToWindow(Exe, Class, Question);
        if (S >= 0 && (BestSeen < 0 || S < BestSeen))
            BestSeen = S;
    }
    return BestSeen;
}

// The working folders the terminated runs left in the Windows folder's Temp.
void RemoveWorkingFolders(const std::vector<std::wstring>& Before)
{
    wchar_t Windows[MAX_PATH] = {};
    GetSystemWindowsDirectoryW(Windows, MAX_PATH);
    const std::wstring Temp = std::wstring(Windows) + L"\\Temp\\";
    WIN32_FIND_DATAW D;
    const HANDLE F = FindFirstFileW((Temp + L"CorvelInstaller-*").c_str(), &D);
    if (F == INVALID_HANDLE_VALUE)
        return;
    do {
        if (std::find(Before.begin(), Before.end(), std::wstring(D.cFileName)) != Before.end())
            continue;
        const std::wstring Dir = Temp + D.cFileName + L"\\";
        WIN32_FIND_DATAW E;
        const HANDLE G = FindFirstFileW((Dir + L"*").c_str(), &E);
        if (G != INVALID_HANDLE_VALUE) {
            do
                DeleteFileW((Dir + E.cFileName).c_str());
            while (FindNextFileW(G, &E));
            FindClose(G);
        }
        RemoveDirectoryW(Dir.c_str());
    } while (FindNextFileW(F, &D));
    FindClose(F);
}

std::vector<std::wstring> WorkingFoldersNow()
{
    wchar_t Windows[MAX_PATH] = {};
    GetSystemWindowsDirectoryW(Windows, MAX_PATH);
    std::vector<std::wstring> Names;
    WIN32_FIND_DATAW D;
    const HANDLE F = FindFirstFileW((std::wstring(Windows) + L"\\Temp\\CorvelInstaller-*").c_str(), &D);
    if (F == INVALID_HANDLE_VALUE)
        return Names;
    do
        Names.push_back(D.cFileName);
    while (FindNextFileW(F, &D));
    FindClose(F);
    return Names;
}

// The bytes of the files in Folder and below.
std::uint64_t BytesIn(const std::wstring& Folder)
{
    std::uint64_t Bytes = 0;
    std::vector<std::wstring> Pending{Folder};
    while (!Folder.empty() && !Pending.empty()) {
        const std::wstring Dir = CorvelUtils::IncludeTrailingPathDelimiter(Pending.back());
        Pending.pop_back();
        WIN32_FIND_DATAW D;
        const HANDLE F = FindFirstFileW((Dir + L"*").c_str(), &D);
        if (F == INVALID_HANDLE_VALUE)
            continue;
        do {
            const std::wstring Name = D.cFileName;
            if (Name == L"." || Name == L"..")
                continue;
            if (D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                Pending.push_back(Dir + Name);
            else
                Bytes += (static_cast<std::uint64_t>(D.nFileSizeHigh) << 32) | D.nFileSizeLow;
        } while (FindNextFileW(F, &D));
        FindClose(F);
    }
    return Bytes;
}

// The import of a 1 GiB companion appliance that the user can read where it lies: the bytes the
// installer writes for it (none: it is checked and imported in place) and the time from the
// start of an unattended run to the start of the import, next to hashing the file alone (the
// check in step 7 is that hash). VirtualBox and the desktop's shell are the test stand-ins.
void ImportRows(const std::wstring& CompanionExe, double HashSeconds)
{
    using namespace WinTest;
    std::printf("| import of a 1 GiB companion file (unattended) | ours | reference | ratio | goal | |\n");
    std::printf("|---|---|---|---|---|---|\n");
    const std::wstring VBox = L"C:\\Program Files\\Oracle\\VirtualBox\\";
    CreateDirectoryW(L"C:\\Program Files\\Oracle", nullptr);
    CreateDirectoryW(VBox.c_str(), nullptr);
    const bool Placed =
        CopyFileW((OwnFolder() + L"corvel_vboxmanage_standin.exe").c_str(), (VBox + L"VBoxManage.exe").c_str(), FALSE);
    const TAdministratorsSetting NoPause(L"StatusPauseMs", 0);
    const std::wstring JournalFile = FOLDER + L"journal.txt";
    const TJournal Journal(JournalFile);
    const TStandinSetting Journaled(L"JOURNAL", JournalFile.c_str());
    const TDesktopShell Shell(OwnFolder());
    const std::wstring Log = FOLDER + L"import.log";
    auto Imports = [&] {
        const auto Lines = Journal.Lines();
        return std::count_if(Lines.begin(), Lines.end(),
                             [](const std::string& L) { return L.find("args import ") != std::string::npos; });
    };
    // One unattended run: seconds from its Execute (its first step, once start-up has made its
    // working folder) to the import's start, and what its working folder held then.
    double Started = -1;
    std::uint64_t Written = 0;
    std::wstring Folder;
    for (int Round = 0; Round < 3 && Placed && Shell.Ready(); ++Round) {
        DeleteFileW(Log.c_str());
        std::wstring Line = L"\"" + CompanionExe + L"\" /quiet /acceptlicense /type=minimal /log=" + Log;
        STARTUPINFOW Si{};
        Si.cb = sizeof Si;
        PROCESS_INFORMATION Pi{};
        const auto Before = Imports();
        if (!CreateProcessW(nullptr, Line.data(), nullptr, nullptr, FALSE, 0, nullptr, FOLDER.c_str(), &Si, &Pi))
            break;
        double Executed = -1, Seen = -1;
        while (Seen < 0 && WaitForSingleObject(Pi.hProcess, 2) == WAIT_TIMEOUT) {
            if (Executed < 0 && ReadAll(Log).find("Step 1 / 14") != std::string::npos)
                Executed = Bench::Now();
            if (Executed >= 0 && Imports() > Before)
                Seen = Bench::Now() - Executed;
        }
        const std::string Text = ReadAll(Log);
        const auto At = Text.find("Working folder: ");
        if (At != std::string::npos)
            Folder = CorvelUtils::Utf8ToWide(Text.substr(At + 16, Text.find("\r\n", At) - At - 16));
        if (Seen >= 0) {
            Written = std::max(Written, BytesIn(Folder));
            Started = Started < 0 ? Seen : std::min(Started, Seen);
        }
        WaitForSingleObject(Pi.hProcess, 600000);
        CloseHandle(Pi.hProcess);
        CloseHandle(Pi.hThread);
    }
    const std::string Text = ReadAll(Log);
    const bool Imported = Text.find("is imported where it lies") != std::string::npos;
    if (Folder.empty() || !Imported)
        std::printf("| bytes the installer writes for the appliance | no in-place import | | | 0 | MISSED |\n");
    else
        std::printf("| bytes the installer writes for the appliance | %llu | | | 0 | %s |\n",
                    static_cast<unsigned long long>(Written), Written == 0 ? "met" : "MISSED");
    if (Started < 0) {
        // The run's last error says why.
        const auto Error = Text.rfind("\r\nError");
        const std::string Why =
            Error == std::string::npos ? "" : Text.substr(Error + 2, Text.find("\r\n", Error + 2) - Error - 2);
        std::printf(
            "| Execute (the run's first step) to the start of the import | no import started (%s) | %.2f s hashing the "
            "file alone | | <= 1.10 | MISSED |\n",
            Why.c_str(), HashSeconds);
    } else
        std::printf("| Execute (the run's first step) to the start of the import | %.2f s | %.2f s hashing the file "
                    "alone | %.2f | "
                    "<= 1.10 | %s |\n",
                    Started, HashSeconds, Started / HashSeconds, Started / HashSeconds <= 1.1 ? "met" : "MISSED");
    DeleteFileW((VBox + L"VBoxManage.exe").c_str());
    DeleteFileW(Log.c_str());
}

// Seconds to hash File with the installer's SHA-256 (CNG), as step 7 does; its digest in Hex.
double SecondsToHash(const std::wstring& File, std::string& Hex)
{
    const double Start = Bench::Now();
    CorvelUtils::TFileStream In(File);
    CorvelUtils::TSha256 Sha;
    std::vector<char> Block(1 << 20);
    for (std::size_t Got; (Got = In.Read(Block.data(), Block.size())) > 0;)
        Sha.Update(Block.data(), Got);
    Hex = Sha.HexDigest();
    return Bench::Now() - Start;
}

} // namespace

// The starter's first window while VirtualBox's service answers after 5 s (as it does cold,
// after sign-in), next to the same with answers at once: every question goes beside the window.
void StarterRows()
{
    const std::wstring VBox = L"C:\\Program Files\\Oracle\\VirtualBox\\";
    CreateDirectoryW(L"C:\\Program Files\\Oracle", nullptr);
    CreateDirectoryW(VBox.c_str(), nullptr);
    const std::wstring Starter = FOLDER + L"CorvelStarter.exe";
    const bool Made = CopyFileW((OwnFolder() + L"corvel_vboxmanage_standin.exe").c_str(),
                                (VBox + L"VBoxManage.exe").c_str(), FALSE) &&
                      CopyFileW((OwnFolder() + L"CorvelStarter.exe").c_str(), Starter.c_str(), FALSE);
    std::printf("\n| starter: start to its window | seconds | the same with VirtualBox answering at once | difference "
                "| goal <= 0.3 s |\n");
    std::printf("|---|---|---|---|---|\n");
    if (!Made) {
        std::printf("| VirtualBox answering after 5 s | the bench's starter could not be made | | | |\n");
        return;
    }
    const auto Delay = [](const wchar_t* Ms) {
        const HKEY Root = HKEY_LOCAL_MACHINE;
        if (Ms)
            RegSetKeyValueW(Root, L"SOFTWARE\\CorvelTestStandins", L"VBOXMANAGE_DELAY_MS", REG_SZ, Ms,
                            static_cast<DWORD>((wcslen(Ms) + 1) * sizeof(wchar_t)));
        else
            RegDeleteKeyValueW(Root, L"SOFTWARE\\CorvelTestStandins", L"VBOXMANAGE_DELAY_MS");
    };
    const double AtOnce = Best(Starter, L"TCorvelStarterForm", false);
    Delay(L"5000");
    const double Late = Best(Starter, L"TCorvelStarterForm", false);
    Delay(nullptr);
    if (AtOnce < 0 || Late < 0)
        std::printf("| VirtualBox answering after 5 s | no window | %.2f | | MISSED |\n", AtOnce);
    else
        std::printf("| VirtualBox answering after 5 s | %.2f | %.2f | %+.2f | %s |\n", Late, AtOnce, Late - AtOnce,
                    Late - AtOnce <= 0.3 ? "met" : "MISSED");
    // The stand-ins the runs left waiting end on their own; their file goes once they have.
    for (int Tries = 0; Tries < 400 && !DeleteFileW((VBox + L"VBoxManage.exe").c_str()); ++Tries)
        Sleep(50);
    DeleteFileW(Starter.c_str());
}

int wmain()
{
    CreateDirectoryW(FOLDER.c_str(), nullptr);
    const auto Before = WorkingFoldersNow();
    const std::string Sample = ReadAll(OwnFolder() + L"appended.ova");
    CorvelUtils::TSha256 SampleSha;
    SampleSha.Update(Sample.data(), Sample.size());
    // The start-up check reads neither appliance: a recorded SHA-256 that is not the content's
    // changes nothing here.
    const std::string Unchecked(64, '0');
    const std::wstring Small = FOLDER + L"SmallAppliance.exe", Appended = FOLDER + L"AppendedGiB.exe",
                       Companion = FOLDER + L"CompanionGiB.exe";
    const bool Made = ImageWithRecord(FOLDER + L"small-image.exe", "[general]\nsize=" + std::to_string(Sample.size()) +
                                                                       "\nsha256=" + SampleSha.HexDigest() + "\n") &&
                      WriteWithTail(Small, ReadAll(FOLDER + L"small-image.exe") + Sample, 0) &&
                      ImageWithRecord(FOLDER + L"gib-image.exe",
                                      "[general]\nsize=" + std::to_string(GIB) + "\nsha256=" + Unchecked + "\n") &&
                      WriteWithTail(Appended, ReadAll(FOLDER + L"gib-image.exe"), GIB) &&
                      ImageWithRecord(Companion, "[general]\nsize=" + std::to_string(GIB) + "\nsha256=" + Unchecked +
                                                     "\nlocation=companion\n") &&
                      WriteWithTail(FOLDER + L"CompanionGiB.ova", "", GIB);
    if (!Made) {
        std::printf("| start-up | the bench installers could not be made in C:\\corvel-bench | | | |\n");
        return 1;
    }
    const double Base = Best(Small);
    std::printf(
        "| start to first page | seconds | the same with the 0.4 MB sample appliance | difference | goal <= 0.2 s |\n");
    std::printf("|---|---|---|---|---|\n");
    for (const auto& [Name, Exe] : {std::pair<const char*, std::wstring>{"1 GiB appliance appended", Appended},
                                    std::pair<const char*, std::wstring>{"1 GiB companion file", Companion}}) {
        const double S = Best(Exe);
        if (S < 0 || Base < 0) {
            std::printf("| %s | no first page | %.2f | | MISSED |\n", Name, Base);
            continue;
        }
        std::printf("| %s | %.2f | %.2f | %+.2f | %s |\n", Name, S, Base, S - Base, S - Base <= 0.2 ? "met" : "MISSED");
    }
    RemoveWorkingFolders(Before);

    // The same companion with its real SHA-256 recorded, so that step 7 passes and the import
    // starts.
    std::string Hex;
    double HashSeconds = SecondsToHash(FOLDER + L"CompanionGiB.ova", Hex);
    for (int Round = 1; Round < 3; ++Round)
        HashSeconds = std::min(HashSeconds, SecondsToHash(FOLDER + L"CompanionGiB.ova", Hex));
    std::printf("\n");
    if (ImageWithRecord(FOLDER + L"CompanionChecked.exe",
                        "[general]\nsize=" + std::to_string(GIB) + "\nsha256=" + Hex + "\nlocation=companion\n") &&
        MoveFileW((FOLDER + L"CompanionGiB.ova").c_str(), (FOLDER + L"CompanionChecked.ova").c_str()))
        ImportRows(FOLDER + L"CompanionChecked.exe", HashSeconds);
    else
        std::printf("| import of a 1 GiB companion file | the bench installer could not be made | | | | |\n");
    RemoveWorkingFolders(Before);
    StarterRows();
    for (const wchar_t* File :
         {L"small-image.exe", L"SmallAppliance.exe", L"gib-image.exe", L"AppendedGiB.exe", L"CompanionGiB.exe",
          L"CompanionGiB.ova", L"CompanionChecked.exe", L"CompanionChecked.ova", L"journal.txt"})
        DeleteFileW((FOLDER + File).c_str());
    RemoveDirectoryW(FOLDER.c_str());
    return 0;
}
