#pragma once
// CorvelUtils: the services both programs share. Running a command line with captured
// output, finding a program file, free disk space, saving a stream to a file.
#include "CorvelErrors.h"
#include "CorvelStream.h"
#include "ChildEnvironment.h"
#include "CorvelStrings.h"
#include "TextFile.h"
#include "ExecuteCore.h"
#include "Win32Handle_win.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace CorvelUtils {

// The program installs the routine that lets its window process pending messages; the
// utilities call it while they wait. Without one they just wait.
void SetMessagePump(std::function<void()> Pump);
void ProcessMessages();

// Runs CommandLine as a hidden child and appends the command, the captured output and the
// marker lines to Output. True exactly when the child's exit code is 0. Raises
// EProcessError when the child cannot be started or its output cannot be collected.
bool Execute(const std::wstring& CommandLine, TStrings& Output);
// The same, handing back the child's exit code for callers that know codes besides 0;
// OutputSeen, when given, sees the output as it arrives.
bool Execute(const std::wstring& CommandLine, TStrings& Output, std::uint32_t& ExitCode,
             const TOutputSeen& OutputSeen = {});

// Leaves TargetPath naming an existing program file (the given path, the default path or the
// folder VirtualBox recorded) and returns true, or empties it and returns false.
bool EnsureExePath(std::wstring& TargetPath, const std::wstring& DefaultPath);

// Free bytes on the volume that holds Fn, or -1 when the system will not tell.
std::int64_t AppDiskGetFreeSpace(const std::wstring& Fn);

// Copies Stream from its position to its end into FileName; one result line in Output. True
// when the file was written whole.
bool StreamSaveToFile(TStream& Stream, const std::wstring& FileName, TStrings& Output);

// The lenient forms, which the starter uses: the runner raises only when the child cannot be
// started and logs a failure to collect output.
namespace Lenient {
bool Execute(const std::wstring& CommandLine, TStrings& Output);
} // namespace Lenient

// Where a child runs: its environment block (EnvironmentBlock) and current folder.
struct TChildPlace {
    std::wstring Environment;
    std::wstring CurrentFolder;
};
// For a program about to end: waits until no child is being created and lets no new one start.
void EndChildStarts();

// Execute, with the child running in Place rather than in this process's environment and folder.
bool ExecuteIn(const TChildPlace& Place, const std::wstring& CommandLine, TStrings& Output, std::uint32_t& ExitCode);

// The system's folders and the machine's variables.
TSystemEnvironment SystemEnvironment();

// Execute, with the child running with Token (a primary token: the signed-in desktop user's)
// rather than with this process's rights; raises as Execute does, also when the system cannot
// start a process with that token (the Secondary Logon service is off).
bool ExecuteAs(HANDLE Token, const std::wstring& CommandLine, TStrings& Output, std::uint32_t& ExitCode,
               const TOutputSeen& OutputSeen = {});

// Runs CommandLine as a hidden child and waits for it without touching any window, so it may
// run on a thread of its own; the child's output (standard error included) goes to Output.
// The exit code; raises EProcessError when the child cannot be started.
std::uint32_t RunHidden(const std::wstring& CommandLine, std::wstring& Output);

// The free bytes of the drive that holds Folder or, when Folder does not exist yet, its nearest
// existing parent; nothing when the system cannot tell.
std::optional<std::uint64_t> FreeBytesAt(const std::wstring& Folder);

// A hidden console program that can be asked to stop the way console programs expect: a
// console break (as Ctrl+Break), after which it cleans up and ends by itself. Run captures
// its output as Execute does, keeping the window alive; Break, called meanwhile (from a click
// the pump delivers), sends the break once. Raises as Execute does.
// A run that another thread may break while it lasts.
class TBreakableRun {
public:
    bool Run(const std::wstring& CommandLine, TStrings& Output, std::uint32_t& ExitCode,
             const TOutputSeen& OutputSeen = {});
    // False when there is nothing running to break, or the system refused.
    bool Break();
    // The last run was sent a break.
    bool WasBroken() const { return Sent; }

private:
    std::atomic<std::uint32_t> ChildId = 0;
    std::atomic<bool> Sent = false;
};

// True when Path names an existing file; a folder does not count.
bool IsExistingFile(const std::wstring& Path);

// Runs Work on a thread of its own that nobody waits for; false when no thread could be made.
bool RunDetached(std::function<void()> Work);

// The folder VirtualBox's installer recorded for itself (HKLM, 64-bit view); empty when none.
std::wstring RecordedVirtualBoxFolder();

// The value of this process's environment variable Name; empty when it is not set.
std::wstring EnvironmentVariable(const std::wstring& Name);

// The running executable's full path.
std::wstring OwnExecutablePath();
// The per-user local application-data folder, created when missing; empty when the system
// cannot name it.
std::wstring LocalAppDataFolder();
// The 64-bit Program Files folder; empty when the system cannot name it.
std::wstring ProgramFilesFolder();

// Creates Path with all missing parents; true when Path is a folder afterwards. With Replace,
// a link found at Path itself (not at a parent) is removed and a real folder made in its place.
enum class TLinkAtPath { Keep, Replace };
bool ForceDirectories(const std::wstring& Path, TLinkAtPath Link = TLinkAtPath::Keep);

// A read stream over a file, for the installer's own executable and for tests.
class TFileStream final : public TStream {
public:
    // Opens FileName for reading; raises EStreamError when it cannot.
    explicit TFileStream(const std::wstring& FileName);

    std::int64_t Position() const override { return Pos; }
    void Seek(std::int64_t NewPosition) override;
    std::int64_t Size() const override { return FileSize; }
    std::size_t Read(void* Buffer, std::size_t Count) override;

private:
    TFileHandle Handle;
    std::int64_t FileSize = 0;
    std::int64_t Pos = 0;
};

// Text of a Win32 error code, for messages: "error N: <system text>".
std::wstring DescribeWin32Error(unsigned long Code);
// A failed call for a person and for support: the sentence, then the call and its error.
std::wstring DescribeWin32Failure(const char* Call, unsigned long Code, const std::wstring& Sentence);

std::wstring AnsiToWide(const std::string& Bytes);
// The system's ANSI code page for settings files: strict both ways.
TAnsiCodePage SystemAnsiCodePage();
std::string WideToAnsi(const std::wstring& Text);

} // namespace CorvelUtils
