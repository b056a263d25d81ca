/*
 * Supplies the Windows side of services whose logic sits behind interfaces: child processes,
 * program lookup and file writing are small adapters that the public functions create and hand to
 * ExecuteWith, EnsureExePathWith and StreamSaveToFileWith. One message pump, shared by the whole
 * process, goes along with most of these calls, so it should be installed before they start.
 * Failed system calls in the adapters become exceptions whose UTF-8 text names the call and its
 * error. The remaining functions wrap single questions to Windows about folders, disks, the
 * registry and text conversion, and mostly report failure through an empty or negative result.
 */
#include "CorvelUtils.h"
#include "PathText.h"
#include "ProductFacts.h"

#include "DiskRoot.h"
#include "ExeLookup.h"
#include "ExecuteCore.h"
#include "StreamSave.h"
#include "SystemTool.h"
#include "TextConv.h"
#include "Win32Handle_win.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>
#include <memory>
#include <vector>

namespace CorvelUtils {

namespace {

// Returns a reference to a function-local static, so SetMessagePump can assign through it and
// later runs see the new pump. There is no lock: installing a pump while another thread is using
// it would be a data race.
std::function<void()>& InstalledPump()
{
    static std::function<void()> Pump;
    return Pump;
}

// Exceptions carry narrow text, so the wide message is converted to UTF-8 here. Pass an error code
// taken before any other system call can replace it.
std::string Win32Failure(const char* Call, DWORD Code, const std::wstring& Sentence)
{
    return WideToUtf8(DescribeWin32Failure(Call, Code, Sentence));
}

std::wstring SystemDirectory()
{
    wchar_t Buffer[MAX_PATH];
    const UINT Length = GetSystemDirectoryW(Buffer, MAX_PATH);
    // On success the length excludes the terminator; a result of MAX_PATH or more is the size that
    // would have been needed, and the buffer then holds no usable path. Both that and zero fall
    // back to the usual folder.
    if (Length == 0 || Length >= MAX_PATH)
        return L"C:\\Windows\\System32";
    return std::wstring(Buffer, Length);
}

// The running child as ExecuteWith sees it: a process handle for state and exit code, and the read
// end of the pipe that carries its standard output and standard error together. It takes over both
// handles.
class TWin32Child final : public IChildProcess {
public:
    TWin32Child(THandle Process, THandle OutputRead) : Process(std::move(Process)), OutputRead(std::move(OutputRead)) {}

    bool IsRunning() override
    {
        // A wait of zero milliseconds only looks at the state. Comparing the exit code with
        // STILL_ACTIVE (259) instead would mistake a child that really ended with 259 for a
        // running one.
        const DWORD R = WaitForSingleObject(Process.Get(), 0);
        if (R == WAIT_FAILED)
            throw EProcessError(Win32Failure("WaitForSingleObject", GetLastError(),
                                             L"The state of the child process could not be read."));
        return R == WAIT_TIMEOUT;
    }

    std::size_t BytesWaiting() override
    {
        DWORD Available = 0;
        // Peeking never blocks and removes nothing from the pipe. Read, by contrast, blocks on an
        // empty pipe while a writer still holds it open, so ask here first and read only when the
        // count is above zero.
        if (!PeekNamedPipe(OutputRead.Get(), nullptr, 0, nullptr, &Available, nullptr)) {
            const DWORD Code = GetLastError();
            // Every writer has closed its end: nothing more can arrive.
            if (Code == ERROR_BROKEN_PIPE)
                return 0;
            throw EProcessError(Win32Failure("PeekNamedPipe", Code, L"The child's output could not be read."));
        }
        return Available;
    }

    std::size_t Read(char* Buffer, std::size_t Count) override
    {
        DWORD Got = 0;
        if (!ReadFile(OutputRead.Get(), Buffer, static_cast<DWORD>(Count), &Got, nullptr)) {
            const DWORD Code = GetLastError();
            // A pipe closed by its last writer is the normal end of output, so it reads as zero
            // bytes and not as an error.
            if (Code == ERROR_BROKEN_PIPE)
                return 0;
            throw EProcessError(Win32Failure("ReadFile", Code, L"The child's output could not be read."));
        }
        return Got;
    }

    std::uint32_t ExitCode() override
    {
        // Meaningful only once IsRunning has returned false; Windows reports STILL_ACTIVE (259)
        // for a process that has not ended.
        DWORD Code = 1;
        if (!GetExitCodeProcess(Process.Get(), &Code))
            throw EProcessError(
                Win32Failure("GetExitCodeProcess", GetLastError(), L"The child's exit code could not be read."));
        return Code;
    }

    void WaitForActivity(unsigned Milliseconds) override
    {
        HANDLE H = Process.Get();
        // Wakes when the child ends, when a new window message arrives or when the time is up.
        // Output in the pipe does not wake it, so Milliseconds also bounds how long waiting output
        // may go unnoticed. The result is not needed, since the caller has to check the child and
        // the pipe again anyway.
        MsgWaitForMultipleObjects(1, &H, FALSE, Milliseconds, QS_ALLINPUT);
    }

private:
    THandle Process;
    THandle OutputRead;
};

// Starts children with their output sent into a pipe. Without a token it uses CreateProcessW, with
// one CreateProcessWithTokenW; everything else is the same for both.
class TWin32Launcher final : public IProcessLauncher {
public:
    TWin32Launcher() = default;
    // Children run with Token (a primary token) instead of this process's own.
    explicit TWin32Launcher(HANDLE Token) : Token(Token) {}

    std::unique_ptr<IChildProcess> Start(const std::wstring& CommandLine) override
    {
        // The TRUE makes handles created with these attributes inheritable, which the child needs
        // for its standard handles. It applies to both pipe ends, which is why the read end is
        // taken back out below.
        SECURITY_ATTRIBUTES Inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        THandle OutputRead, OutputWrite;
        // The last argument suggests a buffer of 1 << 20 = 1,048,576 bytes, so a talkative child
        // is less likely to stall between two reads.
        if (!CreatePipe(OutputRead.Put(), OutputWrite.Put(), &Inheritable, 1 << 20))
            throw EProcessError(Win32Failure("CreatePipe", GetLastError(),
                                             L"Failed to execute \"" + CommandLine + L"\": no pipe for its output."));
        // Our end stays with us, so no child (or grandchild) can keep it open.
        SetHandleInformation(OutputRead.Get(), HANDLE_FLAG_INHERIT, 0);
        // Nothing is ever typed into a child: its input is the NUL device, which reads as ended,
        // so a program that asks a question cannot hang the window that waits for it.
        TFileHandle NoInput(CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &Inheritable,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!NoInput)
            throw EProcessError(Win32Failure("CreateFileW", GetLastError(),
                                             L"Failed to execute \"" + CommandLine + L"\": no input for it."));

        STARTUPINFOW StartupInfo{};
        StartupInfo.cb = sizeof(StartupInfo);
        StartupInfo.dwFlags = STARTF_USESTDHANDLES;
        StartupInfo.hStdInput = NoInput.Get();
        StartupInfo.hStdOutput = OutputWrite.Get();
        // Standard error shares the pipe with standard output, so both arrive in the order the
        // child wrote them and cannot be told apart afterwards.
        StartupInfo.hStdError = OutputWrite.Get();

        std::wstring ApplicationName;
        // For a command that SystemToolFileName recognises, the program is named by its full path
        // in the system folder. Windows then does not search the program's folder, the current
        // folder or PATH for it. For other commands the name stays empty and Windows takes the
        // program from the command line.
        if (const auto Tool = SystemToolFileName(CommandLine))
            ApplicationName = SystemDirectory() + L"\\" + *Tool;

        // CreateProcessW may write into the command line it is given, so it gets its own
        // zero-terminated copy and not the caller's constant string.
        std::vector<wchar_t> Writable(CommandLine.begin(), CommandLine.end());
        Writable.push_back(L'\0');
        PROCESS_INFORMATION Info{};
        const wchar_t* Application = ApplicationName.empty() ? nullptr : ApplicationName.c_str();
        const bool Started = !CommandLine.empty() &&
                             (Token ? CreateProcessWithTokenW(Token, 0, Application, Writable.data(), CREATE_NO_WINDOW,
                                                              nullptr, nullptr, &StartupInfo, &Info)
                                    : CreateProcessW(Application, Writable.data(), nullptr, nullptr, TRUE,
                                                     CREATE_NO_WINDOW, nullptr, nullptr, &StartupInfo, &Info));
        if (!Started) {
            // An empty command line never reaches Windows, so GetLastError would return some
            // older, unrelated code; a fixed one is used instead.
            const DWORD Code = CommandLine.empty() ? ERROR_INVALID_PARAMETER : GetLastError();
            throw EProcessError(Win32Failure(Token ? "CreateProcessWithTokenW" : "CreateProcessW", Code,
                                             L"Failed to execute \"" + CommandLine + L"\""));
        }
        // The thread handle is not used again, and closing it does not affect the child. The
        // process handle moves into TWin32Child together with the read end. The write end must not
        // stay open in this process, or the broken pipe that marks the end of output would never
        // be reported.
        CloseHandle(Info.hThread);
        return std::make_unique<TWin32Child>(THandle(Info.hProcess), std::move(OutputRead));
    }

private:
    // Borrowed and never closed here: whoever passes a token must keep it open until Start has
    // returned.
    HANDLE Token = nullptr;

    std::wstring BytesToText(const std::string& Bytes) override { return AnsiToWide(Bytes); }
};

// Answers the questions EnsureExePathWith asks about this machine. Policy applies only to the
// drive search, the one step that runs a child.
class TWin32LookupSystem final : public IExeLookupSystem {
public:
    explicit TWin32LookupSystem(TFailurePolicy Policy) : Policy(Policy) {}

    bool FileExists(const std::wstring& Path) override { return IsExistingFile(Path); }

    std::wstring FindDefaultExecutablePath(const std::wstring& FileName) override
    {
        // Looks in the current folder as well as the folders of PATH, both read afresh on each
        // call.
        return FindExecutableInFolders(FileName, CurrentFolder(), EnvironmentVariable(L"PATH"),
                                       [this](const std::wstring& P) { return FileExists(P); });
    }

    void RunDriveSearch(const std::wstring& CommandLine, TStrings& SL) override
    {
        TWin32Launcher Launcher;
        ExecuteWith(Launcher, InstalledPump(), CommandLine, SL, Policy);
    }

    std::wstring RecordedVirtualBoxFolder() override { return CorvelUtils::RecordedVirtualBoxFolder(); }

private:
    static std::wstring CurrentFolder()
    {
        // Called without a buffer, this returns the size including the terminator; the second call
        // returns the length without it, and the resize drops the extra character. For C:\Temp
        // that is 8, then 7.
        const DWORD Needed = GetCurrentDirectoryW(0, nullptr);
        if (Needed == 0)
            return {};
        std::wstring Folder(Needed, L'\0');
        Folder.resize(GetCurrentDirectoryW(Needed, Folder.data()));
        return Folder;
    }

    TFailurePolicy Policy;
};

// The file StreamSaveToFileWith writes to. Creating it empties an existing file of that name at
// once, and while it is open others may read it but not write to it.
class TWin32WriteFile final : public IWriteFile {
public:
    explicit TWin32WriteFile(const std::wstring& FileName)
        : File(CreateFileW(FileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr))
    {
        if (!File)
            throw EStreamError(Win32Failure("CreateFileW", GetLastError(), L"The file could not be created."));
    }

    void Write(const void* Data, std::size_t Count) override
    {
        DWORD Written = 0;
        // A write that succeeds but stores fewer bytes than asked, is treated as a failure too, so
        // a cut-off file is not taken for a whole one.
        if (!WriteFile(File.Get(), Data, static_cast<DWORD>(Count), &Written, nullptr) || Written != Count)
            throw EStreamError(Win32Failure("WriteFile", GetLastError(), L"The file could not be written."));
    }

    void Close() override
    {
        // Release gives up ownership first, so the wrapper has nothing left to close when it is
        // destroyed. The result is checked because a failure may only come to light at the close.
        if (!CloseHandle(File.Release()))
            throw EStreamError(Win32Failure("CloseHandle", GetLastError(), L"The file could not be closed."));
    }

private:
    TFileHandle File;
};

} // namespace

std::wstring EnvironmentVariable(const std::wstring& Name)
{
    // The size from the first call counts the terminator, the one from the second does not, so the
    // resize leaves exactly the value: for "abc" 4, then 3. A variable that is set but empty gives
    // the same empty text as one that is not set.
    const DWORD Needed = GetEnvironmentVariableW(Name.c_str(), nullptr, 0);
    if (Needed == 0)
        return {};
    std::wstring Value(Needed, L'\0');
    Value.resize(GetEnvironmentVariableW(Name.c_str(), Value.data(), Needed));
    return Value;
}

std::wstring OwnExecutablePath()
{
    std::vector<wchar_t> Buffer(MAX_PATH);
    for (;;) {
        const DWORD N = GetModuleFileNameW(nullptr, Buffer.data(), static_cast<DWORD>(Buffer.size()));
        if (N == 0)
            return {};
        // A path that does not fit is cut and the call returns the full buffer size, so only a
        // smaller result is complete. Otherwise the buffer doubles, 260 to 520 to 1040, and the
        // call is repeated.
        if (N < Buffer.size())
            return std::wstring(Buffer.data(), N);
        Buffer.resize(Buffer.size() * 2);
    }
}

namespace {

std::wstring KnownFolderPath(const KNOWNFOLDERID& Folder, DWORD Flags)
{
    // The shell allocates the path with the COM task allocator, so it needs this wrapper and not a
    // plain pointer. The text is copied into the returned string.
    TCoTaskMemory<PWSTR> Path;
    if (FAILED(SHGetKnownFolderPath(Folder, Flags, nullptr, Path.Put())) || !Path)
        return {};
    return Path.Get();
}

} // namespace

std::wstring LocalAppDataFolder() { return KnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE); }

std::wstring ProgramFilesFolder() { return KnownFolderPath(FOLDERID_ProgramFilesX64, 0); }

namespace {

// Works from the far end back to the first folder that exists, then creates on the way out. For
// C:\A\B with neither folder there, it calls itself for C:\A, creates that, then creates B. An
// existing file anywhere on the way gives false.
bool CreateWithParents(const std::wstring& Folder)
{
    const DWORD Attributes = GetFileAttributesW(Folder.c_str());
    if (Attributes != INVALID_FILE_ATTRIBUTES)
        return (Attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const auto Sep = Folder.find_last_of(L"\\/");
    // Stops the recursion at a root. In C:\A the character before the separator is a colon, and in
    // \\server it is a backslash; neither has a parent that could be created.
    if (Sep != std::wstring::npos && Sep > 0 && Folder[Sep - 1] != L':' && Folder[Sep - 1] != L'\\') {
        if (!CreateWithParents(Folder.substr(0, Sep)))
            return false;
    }
    if (CreateDirectoryW(Folder.c_str(), nullptr))
        return true;
    // Creation also fails when another process made the folder after the first check. What counts
    // is that a folder is there now, so the attributes decide.
    const DWORD After = GetFileAttributesW(Folder.c_str());
    return After != INVALID_FILE_ATTRIBUTES && (After & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

bool ForceDirectories(const std::wstring& Path, TLinkAtPath Link)
{
    const std::wstring Folder = ExcludeTrailingPathDelimiter(Path);
    if (Folder.empty())
        return false;
    // The attributes describe a link itself and not its target, which is what lets the next test
    // recognise one.
    const DWORD Attributes = GetFileAttributesW(Folder.c_str());
    if (Link == TLinkAtPath::Replace && Attributes != INVALID_FILE_ATTRIBUTES &&
        (Attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        // Somebody put a link where our folder belongs: remove the link, never work through it.
        const BOOL Removed =
            (Attributes & FILE_ATTRIBUTE_DIRECTORY) ? RemoveDirectoryW(Folder.c_str()) : DeleteFileW(Folder.c_str());
        if (!Removed || !CreateDirectoryW(Folder.c_str(), nullptr))
            return false;
        // Looks again after creating, so that true is returned only when a folder that is not a
        // link was found at the path.
        const DWORD After = GetFileAttributesW(Folder.c_str());
        return After != INVALID_FILE_ATTRIBUTES && (After & FILE_ATTRIBUTE_DIRECTORY) &&
               !(After & FILE_ATTRIBUTE_REPARSE_POINT);
    }
    return CreateWithParents(Folder);
}

void SetMessagePump(std::function<void()> Pump) { InstalledPump() = std::move(Pump); }

void ProcessMessages()
{
    // Calling an empty std::function would throw std::bad_function_call, so no pump means nothing
    // to do.
    if (InstalledPump())
        InstalledPump()();
}

bool Execute(const std::wstring& CommandLine, TStrings& Output)
{
    TWin32Launcher Launcher;
    // With this policy, failing to collect the output raises as well, not only failing to start
    // the child.
    return ExecuteWith(Launcher, InstalledPump(), CommandLine, Output, TFailurePolicy::RaiseEveryFailure);
}

bool Execute(const std::wstring& CommandLine, TStrings& Output, std::uint32_t& ExitCode)
{
    TWin32Launcher Launcher;
    return ExecuteWith(Launcher, InstalledPump(), CommandLine, Output, TFailurePolicy::RaiseEveryFailure, &ExitCode);
}

bool EnsureExePath(std::wstring& TargetPath, const std::wstring& DefaultPath)
{
    TWin32LookupSystem System(TFailurePolicy::RaiseEveryFailure);
    return EnsureExePathWith(System, TargetPath, DefaultPath);
}

bool IsExistingFile(const std::wstring& Path)
{
    if (Path.empty())
        return false;
    // A path that cannot be queried, for lack of access for instance, counts as no file, just like
    // a missing one.
    const DWORD Attributes = GetFileAttributesW(Path.c_str());
    return Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring RecordedVirtualBoxFolder()
{
    // The 64-bit view: where the 64-bit VirtualBox installer writes, whatever this process is.
    wchar_t Value[MAX_PATH] = {};
    DWORD Size = sizeof(Value);
    // RegGetValueW makes sure the text ends with a terminator. A value that does not fit into
    // MAX_PATH characters makes the call fail, so the result is empty and never a shortened path.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, CorvelFacts::VIRTUALBOX_REGISTRY_KEY,
                     CorvelFacts::VIRTUALBOX_INSTALL_DIR_VALUE, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, Value,
                     &Size) != ERROR_SUCCESS)
        return {};
    return Value;
}

// False means that no usable desktop token was found and nothing was run; Output and ExitCode are
// then untouched. True only means that the child ran: its success is in ExitCode, and a failure to
// start it raises.
bool ExecuteAsDesktopUser(const std::wstring& CommandLine, TStrings& Output, std::uint32_t& ExitCode)
{
    // The desktop's shell runs with the signed-in user's own, unelevated token.
    DWORD ShellProcessId = 0;
    // Without a shell window there is no signed-in desktop to borrow from, for example while the
    // shell is restarting. A shell window of this very process is refused too, since its token
    // would be the one already in use.
    const HWND Shell = GetShellWindow();
    if (!Shell || !GetWindowThreadProcessId(Shell, &ShellProcessId) || ShellProcessId == 0 ||
        ShellProcessId == GetCurrentProcessId())
        return false;
    const THandle ShellProcess(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, ShellProcessId));
    THandle ShellToken, UserToken;
    if (!ShellProcess || !OpenProcessToken(ShellProcess.Get(), TOKEN_DUPLICATE | TOKEN_QUERY, ShellToken.Put()) ||
        !DuplicateTokenEx(ShellToken.Get(),
                          TOKEN_QUERY | TOKEN_DUPLICATE | TOKEN_ASSIGN_PRIMARY | TOKEN_ADJUST_DEFAULT |
                              TOKEN_ADJUST_SESSIONID,
                          nullptr, SecurityImpersonation, TokenPrimary, UserToken.Put()))
        return false;
    // The launcher only borrows the handle; UserToken lives until this function ends and so
    // outlasts the run.
    TWin32Launcher Launcher(UserToken.Get());
    ExecuteWith(Launcher, InstalledPump(), CommandLine, Output, TFailurePolicy::RaiseEveryFailure, &ExitCode);
    return true;
}

std::uint32_t RunHidden(const std::wstring& CommandLine, std::wstring& Output)
{
    TWin32Launcher Launcher;
    TStringList Lines;
    // Starts as a failure code, because this policy lets some failures pass without raising; a run
    // whose code was not filled in must not look like success.
    std::uint32_t Code = 1;
    // No pump is passed, so a call from a worker thread does not run the window's message routine
    // there.
    ExecuteWith(Launcher, nullptr, CommandLine, Lines, TFailurePolicy::RaiseOnlyWhenNotStarted, &Code);
    // The runner frames the output: the command line, the opening marker, the text if any, the
    // closing marker.
    Output = Lines.Count() == 4 ? Lines.Get(2) : std::wstring();
    return Code;
}

namespace Lenient {

bool Execute(const std::wstring& CommandLine, TStrings& Output)
{
    TWin32Launcher Launcher;
    return ExecuteWith(Launcher, InstalledPump(), CommandLine, Output, TFailurePolicy::RaiseOnlyWhenNotStarted);
}

// Gives no result of its own: the outcome is in TargetPath, which is empty when no program was
// found. TSearchFailure::NotFound has a failed search count as finding nothing.
void EnsureExePath(std::wstring& TargetPath, const std::wstring& DefaultPath)
{
    TWin32LookupSystem System(TFailurePolicy::RaiseOnlyWhenNotStarted);
    EnsureExePathWith(System, TargetPath, DefaultPath, TSearchFailure::NotFound);
}

} // namespace Lenient

std::int64_t AppDiskGetFreeSpace(const std::wstring& Fn)
{
    const auto Root = DiskRootOf(Fn);
    if (!Root)
        return -1;
    // A folder on a volume mounted into a folder of another drive is measured on its own
    // volume, not on the drive letter's.
    std::wstring Volume = *Root;
    if (Fn.size() >= 3 && Fn[1] == L':' && IsPathDelimiter(Fn[2])) {
        wchar_t MountPoint[MAX_PATH + 1] = {};
        if (GetVolumePathNameW(Fn.c_str(), MountPoint, MAX_PATH + 1))
            Volume = MountPoint;
    }
    ULARGE_INTEGER FreeToCaller{}, Total{}, TotalFree{};
    if (!GetDiskFreeSpaceExW(Volume.c_str(), &FreeToCaller, &Total, &TotalFree))
        return -1;
    // This is the free space of the whole volume, not the share left to the calling user, so a
    // disk quota does not lower the number.
    return static_cast<std::int64_t>(TotalFree.QuadPart);
}

bool StreamSaveToFile(TStream& Stream, const std::wstring& FileName, TStrings& Output)
{
    // The file is opened through the factory when StreamSaveToFileWith asks for it, so a failure
    // to create it arises inside that call as EStreamError.
    return StreamSaveToFileWith(
        Stream, FileName, Output,
        [](const std::wstring& Name) -> std::unique_ptr<IWriteFile> { return std::make_unique<TWin32WriteFile>(Name); },
        InstalledPump());
}

TFileStream::TFileStream(const std::wstring& FileName)
    : Handle(CreateFileW(FileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr))
{
    if (Handle == INVALID_HANDLE_VALUE)
        throw EStreamError(Win32Failure("CreateFileW", GetLastError(), L"\"" + FileName + L"\" could not be opened."));
    LARGE_INTEGER Size{};
    if (!GetFileSizeEx(Handle, &Size)) {
        const DWORD Code = GetLastError();
        CloseHandle(Handle);
        throw EStreamError(Win32Failure("GetFileSizeEx", Code, L"\"" + FileName + L"\" could not be measured."));
    }
    FileSize = Size.QuadPart;
}

TFileStream::~TFileStream() { CloseHandle(Handle); }

void TFileStream::Seek(std::int64_t NewPosition)
{
    // The end itself is allowed: seeking to FileSize succeeds and the next Read returns 0. A
    // refused or failed seek leaves Pos as it was.
    if (NewPosition < 0 || NewPosition > FileSize)
        throw EStreamError("Stream seek outside the file: " + std::to_string(NewPosition));
    LARGE_INTEGER To{};
    To.QuadPart = NewPosition;
    if (!SetFilePointerEx(Handle, To, nullptr, FILE_BEGIN))
        throw EStreamError(Win32Failure("SetFilePointerEx", GetLastError(), L"The file could not be positioned."));
    Pos = NewPosition;
}

std::size_t TFileStream::Read(void* Buffer, std::size_t Count)
{
    DWORD Got = 0;
    // One call reads at most 0x40000000 bytes (1 GiB), which keeps the count within a DWORD. A
    // larger request gets a shorter result, so callers must go by the returned count and repeat;
    // zero means the end of the file.
    const DWORD Want = Count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(Count);
    if (!ReadFile(Handle, Buffer, Want, &Got, nullptr))
        throw EStreamError(Win32Failure("ReadFile", GetLastError(), L"The file could not be read."));
    // Advances by what was really read, which keeps Pos in step with the system's own file
    // pointer.
    Pos += Got;
    return Got;
}

std::wstring DescribeWin32Error(unsigned long Code)
{
    wchar_t* Text = nullptr;
    const DWORD Length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, Code, 0, reinterpret_cast<wchar_t*>(&Text), 0, nullptr);
    std::wstring Message = L"error " + CorvelUtils::DecimalText(Code);
    if (Length > 0 && Text) {
        std::wstring System(Text, Length);
        // System messages end with a full stop and a line break, which would sit badly inside a
        // sentence. Code 5 on an English system becomes "error 5: Access is denied". A code
        // without a text gives just "error N".
        while (!System.empty() &&
               (System.back() == L'\n' || System.back() == L'\r' || System.back() == L' ' || System.back() == L'.'))
            System.pop_back();
        Message += L": " + System;
    }
    if (Text)
        LocalFree(Text);
    return Message;
}

std::wstring AnsiToWide(const std::string& Bytes)
{
    if (Bytes.empty())
        return {};
    // The first call only measures, the second converts. With no flags set, bytes that are invalid
    // in the code page are not reported; SystemAnsiCodePage has the strict form.
    const int Length = MultiByteToWideChar(CP_ACP, 0, Bytes.data(), static_cast<int>(Bytes.size()), nullptr, 0);
    std::wstring Text(static_cast<std::size_t>(Length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, Bytes.data(), static_cast<int>(Bytes.size()), Text.data(), Length);
    return Text;
}

std::string WideToAnsi(const std::wstring& Text)
{
    if (Text.empty())
        return {};
    const int Length =
        WideCharToMultiByte(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), nullptr, 0, nullptr, nullptr);
    std::string Bytes(static_cast<std::size_t>(Length), '\0');
    WideCharToMultiByte(CP_ACP, 0, Text.data(), static_cast<int>(Text.size()), Bytes.data(), Length, nullptr, nullptr);
    return Bytes;
}

std::wstring DescribeWin32Failure(const char* Call, unsigned long Code, const std::wstring& Sentence)
{
    // Call is widened character by character, which is right for plain ASCII names. A result
    // reads: The file could not be created. (CreateFileW: error 5: Access is denied)
    return Sentence + L" (" + std::wstring(Call, Call + std::strlen(Call)) + L": " + DescribeWin32Error(Code) + L")";
}

TAnsiCodePage SystemAnsiCodePage()
{
    TAnsiCodePage CodePage;
    CodePage.ToUtf8 = [](std::string_view Bytes) -> std::optional<std::string> {
        // An empty file is valid text, but the conversion call returns 0 for empty input, which
        // below means failure; so it is answered here. FromUtf8 does the same.
        if (Bytes.empty())
            return std::string();
        const int Size = static_cast<int>(Bytes.size());
        // MB_ERR_INVALID_CHARS makes the measuring call fail on bytes that are not text of the
        // code page, so the second call only sees input already known to convert.
        const int Length = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, Bytes.data(), Size, nullptr, 0);
        if (Length <= 0)
            return std::nullopt;
        std::wstring Text(static_cast<std::size_t>(Length), L'\0');
        MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, Bytes.data(), Size, Text.data(), Length);
        return WideToUtf8(Text);
    };
    CodePage.FromUtf8 = [](std::string_view Utf8) -> std::optional<std::string> {
        const std::wstring Text = Utf8ToWide(Utf8);
        if (Text.empty())
            return std::string();
        const int Size = static_cast<int>(Text.size());
        BOOL Lossy = FALSE;
        const int Length =
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Text.data(), Size, nullptr, 0, nullptr, &Lossy);
        if (Length <= 0 || Lossy)
            return std::nullopt;
        std::string Bytes(static_cast<std::size_t>(Length), '\0');
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, Text.data(), Size, Bytes.data(), Length, nullptr, nullptr);
        return Bytes;
    };
    return CodePage;
}

// A Win32 thread rather than std::thread: the latter brings the pthread layer's thread
// machinery and std::system_error into each program for what is one call here.
bool RunDetached(std::function<void()> Work)
{
    // Work is moved to the heap because it must outlive this call. Once the thread exists, it owns
    // the object and deletes it through its unique_ptr; if none was made, it is deleted here. An
    // exception that escapes Work has no one to catch it and ends the process.
    auto* Owned = new std::function<void()>(std::move(Work));
    const HANDLE Thread = CreateThread(
        nullptr, 0,
        [](void* Parameter) -> DWORD {
            std::unique_ptr<std::function<void()>> Task(static_cast<std::function<void()>*>(Parameter));
            (*Task)();
            return 0;
        },
        Owned, 0, nullptr);
    if (!Thread) {
        delete Owned;
        return false;
    }
    // Closing the handle does not stop the thread; it only gives up the means to wait for it.
    CloseHandle(Thread);
    return true;
}

} // namespace CorvelUtils
