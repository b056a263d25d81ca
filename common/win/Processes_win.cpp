// Child processes: the command runner's Win32 children and launcher, running as the desktop
// user, hidden runs off the window's thread, detached threads, the message pump the waits
// call, and this process's own path and environment.
#include "Processes_win.h"
#include "Text_win.h"
#include "ExecuteCore.h"
#include "Environment_win.h"
#include "SystemTool.h"
#include "TextConv.h"
#include "Win32Failure_win.h"
#include "Win32Handle_win.h"

#include <windows.h>

#include <memory>
#include <vector>

namespace CorvelUtils {

namespace {

std::wstring SystemDirectory()
{
    wchar_t Buffer[MAX_PATH];
    const UINT Length = GetSystemDirectoryW(Buffer, MAX_PATH);
    if (Length == 0 || Length >= MAX_PATH)
        return L"C:\\Windows\\System32";
    return std::wstring(Buffer, Length);
}

// Held while a child is being created: a program that ends waits for a start in flight instead
// of leaving a child half-made (Wine leaves such a child hanging).
SRWLOCK ChildStartLock = SRWLOCK_INIT;

class TWin32Child final : public IChildProcess {
public:
    TWin32Child(THandle Process, THandle OutputRead) : Process(std::move(Process)), OutputRead(std::move(OutputRead)) {}

    bool IsRunning() override
    {
        const DWORD R = WaitForSingleObject(Process.Get(), 0);
        if (R == WAIT_FAILED)
            throw EProcessError(Win32Failure("WaitForSingleObject", GetLastError(),
                                             L"The state of the child process could not be read."));
        return R == WAIT_TIMEOUT;
    }

    std::size_t BytesWaiting() override
    {
        DWORD Available = 0;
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
            if (Code == ERROR_BROKEN_PIPE)
                return 0;
            throw EProcessError(Win32Failure("ReadFile", Code, L"The child's output could not be read."));
        }
        return Got;
    }

    std::uint32_t ExitCode() override
    {
        DWORD Code = 1;
        if (!GetExitCodeProcess(Process.Get(), &Code))
            throw EProcessError(
                Win32Failure("GetExitCodeProcess", GetLastError(), L"The child's exit code could not be read."));
        return Code;
    }

    void WaitForActivity(unsigned Milliseconds) override
    {
        HANDLE H = Process.Get();
        MsgWaitForMultipleObjects(1, &H, FALSE, Milliseconds, QS_ALLINPUT);
    }

private:
    THandle Process;
    THandle OutputRead;
};

class TWin32Launcher final : public IProcessLauncher {
public:
    TWin32Launcher() = default;
    // Children run with Token (a primary token) instead of this process's own.
    explicit TWin32Launcher(HANDLE Token) : Token(Token) {}
    // Children run in Place instead of this process's environment and current folder.
    explicit TWin32Launcher(const TChildPlace* Place) : Place(Place) {}
    // Children get a hidden console and a process group of their own, so that a console break
    // can reach them and nothing else; their process ID goes to *ChildId.
    explicit TWin32Launcher(std::atomic<std::uint32_t>* ChildId) : BreakableChildId(ChildId) {}

    std::unique_ptr<IChildProcess> Start(const std::wstring& CommandLine) override
    {
        SECURITY_ATTRIBUTES Inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        THandle OutputRead, OutputWrite;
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
        StartupInfo.hStdError = OutputWrite.Get();
        DWORD Flags = CREATE_NO_WINDOW;
        if (BreakableChildId) {
            StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
            StartupInfo.wShowWindow = SW_HIDE;
            Flags = CREATE_NEW_CONSOLE | CREATE_NEW_PROCESS_GROUP;
        }

        std::wstring ApplicationName;
        if (const auto Tool = SystemToolFileName(CommandLine))
            ApplicationName = SystemDirectory() + L"\\" + *Tool;
        else
            ApplicationName = QuotedFullPathAtStart(CommandLine);

        std::vector<wchar_t> Writable(CommandLine.begin(), CommandLine.end());
        Writable.push_back(L'\0');
        PROCESS_INFORMATION Info{};
        const wchar_t* Application = ApplicationName.empty() ? nullptr : ApplicationName.c_str();
        AcquireSRWLockShared(&ChildStartLock);
        const bool Started =
            !CommandLine.empty() &&
            (Token ? CreateProcessWithTokenW(Token, 0, Application, Writable.data(), Flags, nullptr, nullptr,
                                             &StartupInfo, &Info)
                   : CreateProcessW(Application, Writable.data(), nullptr, nullptr, TRUE,
                                    Flags | (Place ? CREATE_UNICODE_ENVIRONMENT : 0),
                                    Place ? const_cast<wchar_t*>(Place->Environment.c_str()) : nullptr,
                                    Place ? Place->CurrentFolder.c_str() : nullptr, &StartupInfo, &Info));
        const DWORD StartError = GetLastError();
        ReleaseSRWLockShared(&ChildStartLock);
        if (!Started) {
            const DWORD Code = CommandLine.empty() ? ERROR_INVALID_PARAMETER : StartError;
            throw EProcessError(Win32Failure(Token ? "CreateProcessWithTokenW" : "CreateProcessW", Code,
                                             L"Failed to execute \"" + CommandLine + L"\""));
        }
        if (BreakableChildId)
            BreakableChildId->store(Info.dwProcessId);
        TProcessHandles Handles(Info);
        return std::make_unique<TWin32Child>(std::move(Handles.Process), std::move(OutputRead));
    }

private:
    HANDLE Token = nullptr;
    const TChildPlace* Place = nullptr;
    std::atomic<std::uint32_t>* BreakableChildId = nullptr;

    std::wstring BytesToText(const std::string& Bytes) override { return AnsiToWide(Bytes); }
};

} // namespace

std::optional<TFailedCall> StartProgramAs(HANDLE Token, const std::wstring& Program)
{
    std::wstring CommandLine = L"\"" + Program + L"\"";
    const std::wstring Folder = Program.substr(0, Program.find_last_of(L'\\') + 1);
    STARTUPINFOW StartupInfo{};
    StartupInfo.cb = sizeof(StartupInfo);
    StartupInfo.lpDesktop = const_cast<wchar_t*>(L"winsta0\\default");
    // The user's own environment, as Windows makes it for their programs; never this elevated
    // process's, which may be another account's.
    unsigned long NoEnvironment = 0;
    auto Environment = UserEnvironmentBlock(Token, NoEnvironment);
    if (!Environment)
        return TFailedCall{"CreateEnvironmentBlock", NoEnvironment};
    PROCESS_INFORMATION Info{};
    AcquireSRWLockShared(&ChildStartLock);
    // The shell's token of the administrator who runs this program is a sibling of its own, which
    // Windows lets a process start a program with; another account's token (refused, usually
    // with ERROR_PRIVILEGE_NOT_HELD) goes through the Secondary Logon service.
    bool Started = CreateProcessAsUserW(Token, Program.c_str(), CommandLine.data(), nullptr, nullptr, FALSE,
                                        CREATE_UNICODE_ENVIRONMENT, Environment->data(), Folder.c_str(), &StartupInfo,
                                        &Info) != FALSE;
    std::optional<TFailedCall> Failed;
    if (!Started) {
        Started = CreateProcessWithTokenW(Token, 0, Program.c_str(), CommandLine.data(), CREATE_UNICODE_ENVIRONMENT,
                                          Environment->data(), Folder.c_str(), &StartupInfo, &Info) != FALSE;
        if (!Started)
            Failed = TFailedCall{"CreateProcessWithTokenW", GetLastError()};
    }
    ReleaseSRWLockShared(&ChildStartLock);
    if (Started) {
        const TProcessHandles Closed(Info); // not waited for
    }
    return Failed;
}

std::function<void()>& InstalledPump()
{
    static std::function<void()> Pump;
    return Pump;
}

void SetMessagePump(std::function<void()> Pump) { InstalledPump() = std::move(Pump); }

void EndChildStarts() { AcquireSRWLockExclusive(&ChildStartLock); }

void ProcessMessages()
{
    if (InstalledPump())
        InstalledPump()();
}

bool Execute(const std::wstring& CommandLine, TStrings& Output)
{
    TWin32Launcher Launcher;
    return ExecuteWith(Launcher, InstalledPump(), CommandLine, Output, TFailurePolicy::RaiseEveryFailure);
}

bool Execute(const std::wstring& CommandLine, TStrings& Output, std::uint32_t& ExitCode, const TOutputSeen& OutputSeen)
{
    TWin32Launcher Launcher;
    return ExecuteWith(Launcher, InstalledPump(), CommandLine, Output, TFailurePolicy::RaiseEveryFailure, &ExitCode,
                       OutputSeen);
}

bool ExecuteIn(const TChildPlace& Place, const std::wstring& CommandLine, TStrings& Output, std::uint32_t& ExitCode)
{
    TWin32Launcher Launcher(&Place);
    return ExecuteWith(Launcher, InstalledPump(), CommandLine, Output, TFailurePolicy::RaiseEveryFailure, &ExitCode);
}

bool ExecuteAs(HANDLE Token, const std::wstring& CommandLine, TStrings& Output, std::uint32_t& ExitCode,
               const TOutputSeen& OutputSeen)
{
    TWin32Launcher Launcher(Token);
    return ExecuteWith(Launcher, InstalledPump(), CommandLine, Output, TFailurePolicy::RaiseEveryFailure, &ExitCode,
                       OutputSeen);
}

bool TBreakableRun::Run(const std::wstring& CommandLine, TStrings& Output, std::uint32_t& ExitCode,
                        const TOutputSeen& OutputSeen)
{
    ChildId = 0;
    Sent = false;
    TWin32Launcher Launcher(&ChildId);
    const bool Done = ExecuteWith(Launcher, InstalledPump(), CommandLine, Output, TFailurePolicy::RaiseEveryFailure,
                                  &ExitCode, OutputSeen);
    ChildId = 0;
    return Done;
}

bool TBreakableRun::Break()
{
    const std::uint32_t Child = ChildId.load();
    if (Child == 0 || Sent)
        return Sent;
    // A window program has no console of its own: it joins the child's for the moment of the
    // break. The break goes to the child's process group only, which this process is not in.
    if (!AttachConsole(Child))
        return false;
    Sent = GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, Child) != 0;
    FreeConsole();
    return Sent;
}

std::uint32_t RunHidden(const std::wstring& CommandLine, std::wstring& Output)
{
    TWin32Launcher Launcher;
    TStringList Lines;
    std::uint32_t Code = 1;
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

} // namespace Lenient

// A Win32 thread rather than std::thread: the latter brings the pthread layer's thread
// machinery and std::system_error into each program for what is one call here.
bool RunDetached(std::function<void()> Work)
{
    auto Owned = std::make_unique<std::function<void()>>(std::move(Work));
    const THandle Thread(CreateThread(
        nullptr, 0,
        [](void* Parameter) -> DWORD {
            std::unique_ptr<std::function<void()>> Task(static_cast<std::function<void()>*>(Parameter));
            (*Task)();
            return 0;
        },
        Owned.get(), 0, nullptr));
    if (!Thread)
        return false;
    // The thread owns the work now; nobody waits for it, so its handle goes at once.
    Owned.release();
    return true;
}

std::wstring EnvironmentVariable(const std::wstring& Name)
{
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
        if (N < Buffer.size())
            return std::wstring(Buffer.data(), N);
        Buffer.resize(Buffer.size() * 2);
    }
}

} // namespace CorvelUtils
