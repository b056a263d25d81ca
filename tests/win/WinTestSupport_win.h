#pragma once
// Helpers for tests that run under Wine against real files and processes.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace WinTest {

// The folder of the running test executable, with a trailing backslash; the stand-ins and
// helper programs are built beside it.
std::wstring OwnFolder();

// A fresh, empty folder C:\corvel-tests\<Name>\ (trailing backslash).
std::wstring FreshFolder(const std::wstring& Name);

void DeleteTree(const std::wstring& Folder);
void WriteBytes(const std::wstring& Path, const std::string& Bytes);
std::string ReadBytes(const std::wstring& Path);
bool FileExists(const std::wstring& Path);
void CopyFileOrFail(const std::wstring& From, const std::wstring& To);

std::wstring Quote(const std::wstring& S);

// Waits until no process runs from a file of that name (a starter that has ended may leave
// a VBoxManage of its last poll running for a moment, and its file cannot be replaced until
// it ends); false when one still runs after 30 s.
bool WaitForNoProcess(const std::wstring& ExeFileName);
// Whether the process runs with an elevated token; nothing when its token cannot be read.
std::optional<bool> RunsElevated(HANDLE Process);

// Puts a stand-in in place of a system-folder tool for the life of the object and puts
// the original back afterwards.
// Sets an environment variable (or with nullptr removes it) for the life of the object; the
// programs a test starts meanwhile inherit it. What was there before is put back afterwards.
// An administrator's setting for Corvel's programs (a DWORD of Corvel's policy key) for the life
// of the object; nothing removes it. Every test starts with the installer's status pause at 0
// and no other setting.
class TAdministratorsSetting {
public:
    TAdministratorsSetting(const wchar_t* Name, std::optional<DWORD> Value);
    ~TAdministratorsSetting();
    TAdministratorsSetting(const TAdministratorsSetting&) = delete;
    TAdministratorsSetting& operator=(const TAdministratorsSetting&) = delete;

private:
    const wchar_t* Name;
};

// A setting of the stand-ins that the programs under test start (JOURNAL, VCREDIST_EXIT, ...);
// nullptr removes it. Every test starts with none.
void SetStandinSetting(const wchar_t* Name, const wchar_t* Value);
// The same for the life of the object.
class TStandinSetting {
public:
    TStandinSetting(const wchar_t* Name, const wchar_t* Value) : Name(Name) { SetStandinSetting(Name, Value); }
    ~TStandinSetting() { SetStandinSetting(Name, nullptr); }
    TStandinSetting(const TStandinSetting&) = delete;
    TStandinSetting& operator=(const TStandinSetting&) = delete;

private:
    const wchar_t* Name;
};

// VirtualBox's record of its folder (HKLM, 64-bit view): set to Folder, or removed.
void RecordVirtualBoxFolder(const std::wstring& Folder);

class TEnvironment {
public:
    TEnvironment(const std::wstring& Name, const wchar_t* Value);
    ~TEnvironment();
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    std::wstring Name;
    std::optional<std::wstring> Before;
};

// The host's path of a Windows path, through Wine.
std::wstring UnixPathOf(const std::wstring& WindowsPath);
// Wine shows a host symbolic link as a reparse point, and only the host can make one.
void MakeHostLink(const std::wstring& Target, const std::wstring& Link);
void RemoveHostLink(const std::wstring& Link);
// A share \\corvel-host\Name that Wine serves from the folder Target (the prefix's
// dosdevices\unc); its path, once Wine shows it.
std::wstring MakeHostShare(const std::wstring& Name, const std::wstring& Target);
// The test drive Q: (a tmpfs, which takes memory only for what is written there) given a new
// size; false when there is no such drive or the host refuses. Waits until Q: shows the size.
bool ResizeSmallDrive(std::uint64_t Bytes);
// Wine keeps no access lists of its own: it reads a folder's or file's from the host's mode bits,
// and one everyone may write to on the host is one every account may change. Sets the host mode
// of Path to 0777 or 0666 (OpenToEveryone), else 0755 or 0644, and waits until Wine shows it;
// false if it does not.
bool SetOpenToEveryone(const std::wstring& Folder, bool OpenToEveryone);
bool IsReparsePoint(const std::wstring& Path);

// This process's current folder, for the life of the object.
class TCurrentFolder {
public:
    explicit TCurrentFolder(const std::wstring& Folder);
    ~TCurrentFolder();
    TCurrentFolder(const TCurrentFolder&) = delete;
    TCurrentFolder& operator=(const TCurrentFolder&) = delete;

private:
    std::wstring Saved;
};

class TSystemToolSwap {
public:
    TSystemToolSwap(const std::wstring& ToolFileName, const std::wstring& StandinPath);
    ~TSystemToolSwap();
    TSystemToolSwap(const TSystemToolSwap&) = delete;
    TSystemToolSwap& operator=(const TSystemToolSwap&) = delete;

private:
    std::wstring Target;
    std::wstring Backup;
};

// The journal file the stand-ins write to, set in this process's environment so children
// inherit it; emptied on creation.
class TJournal {
public:
    explicit TJournal(const std::wstring& Path);
    ~TJournal();
    std::vector<std::string> Lines() const;

private:
    std::wstring Path;
};

} // namespace WinTest
