#pragma once
// The installer's start-up, one for the wizard, /passive and /quiet: the first log lines, the
// working folder with its protection and free-space checks, what the user is asked or why the
// run is refused, and the clean-up at the end, which runs once on every way out. The
// machine is reached through TStartUpFolders; the questions are the caller's to show.
#include "CommandLineOptions.h"
#include "LogSink.h"

#include <cstdint>
#include <string>
#include <vector>

namespace CorvelInstaller {

// The working folder's drive must report more than this many free bytes...
constexpr std::int64_t FREE_SPACE_THRESHOLD = 4294967295LL;
constexpr std::int64_t FOUR_GIB = FREE_SPACE_THRESHOLD + 1;
// ...or, for an appliance beside the installer larger than that, room for its copy and for the
// other payloads, which take less than this margin.
constexpr std::int64_t PAYLOAD_MARGIN = 512LL << 20;
std::int64_t NeededFreeBytes(std::int64_t ApplianceSize);
inline bool HasEnoughFreeSpace(std::int64_t FreeBytes, std::int64_t Needed = FOUR_GIB) { return FreeBytes >= Needed; }

// Whether start-up asks for another folder, and with which text. The system will not tell the
// free space of some folders at all (a network share): for a folder the user picked, saying
// that it has too little room would be wrong, so that gets a question of its own.
enum class TSpaceQuestion { None, TooLittleSpace, CannotMeasure };
TSpaceQuestion SpaceQuestionFor(std::int64_t FreeBytes, bool PickedFolder, std::int64_t Needed = FOUR_GIB);
inline const std::wstring SPACE_QUESTION_TITLE = L"no free disk space for temp data! ( 4GB needed )";
// The title names the larger figure when the run needs more than 4 GiB.
std::wstring SpaceQuestionTitle(std::int64_t Needed);
std::wstring SpaceQuestionText(TSpaceQuestion Question);
// Where the file system keeps no access lists (FAT, exFAT), any user could swap a payload
// before it runs: the installer asks for another folder.
inline const std::wstring UNPROTECTED_FOLDER_TEXT =
    L"The selected folder cannot be protected against changes by other users (its drive keeps no access "
    L"rights). do you wish to select directory?";

// Characters that cmd.exe acts on inside a quoted path (variables, delayed expansion, escapes,
// command separators, quotes): a path that holds one is never handed to it.
inline constexpr wchar_t CMD_SPECIAL_CHARACTERS[] = L"%!^&\"";
bool HasCmdSpecialCharacter(const std::wstring& Path);
inline const std::wstring SPECIAL_CHARACTER_TEXT =
    L"The selected folder's path holds one of the characters % ! ^ & \" that the installer cannot use for its "
    L"working folder. do you wish to select directory?";

// The security of a working folder, as SDDL: owned by the Administrators group, full control
// for Administrators and SYSTEM, read and execute for the user, nothing inherited from above.
std::wstring WorkingFolderSecurity(const std::wstring& UserSid);

// What start-up needs of the machine: a fresh working folder inside a parent that no other
// account can change, and the free space of its volume.
class TStartUpFolders {
public:
    virtual ~TStartUpFolders() = default;
    // Path as the system will use it: made absolute (a relative /folder is taken from the
    // current folder, whose name may hold what the given text does not).
    virtual std::wstring FullPathOf(const std::wstring& Path) = 0;
    // Empty when no account but the administrators' can replace, rename or redirect Parent or
    // any folder on the way to it; otherwise why, in a sentence.
    virtual std::wstring Unsafe(const std::wstring& Parent) = 0;
    // Makes a new folder with an unpredictable name inside Parent, protected and held, writing to
    // Log what went wrong. The folder, with its delimiter, or empty.
    virtual std::wstring Take(const std::wstring& Parent, CorvelUtils::TStrings& Log) = 0;
    // False where the file system keeps no access lists: anybody could swap a payload there.
    virtual bool Protected() const = 0;
    // Free bytes on the volume that holds Folder, -1 when the system will not tell.
    virtual std::int64_t FreeSpace(const std::wstring& Folder) = 0;
    // Lets the folder go without touching it.
    virtual void Release() = 0;
    // Lets the folder go for whoever debugs the run, marked so that later runs leave it alone.
    virtual void Keep() = 0;
    // Empties and removes the folder; a sentence for the log when it could not, else empty.
    virtual std::wstring Remove() = 0;
};

enum class TStartUpAction {
    Proceed, // the working folder is ready: show the wizard or start the run
    Ask,     // the wizard asks Title / Text with Yes and Close; Yes brings the folder picker
    Refuse,  // start-up ends with ExitCode; the wizard shows Text in a box when it is not empty
};

struct TStartUpVerdict {
    TStartUpAction Action = TStartUpAction::Proceed;
    std::wstring Title;
    std::wstring Text;
    int ExitCode = EXIT_SUCCESS_CODE;
};

inline const std::wstring FOLDER_NOT_CREATED_TEXT = L"Error : directory for unpacking could not be created";

class TStartUpSession {
public:
    TStartUpSession(TStartUpFolders& Folders, TUiMode Mode, bool DebugMode, TLogSink& Log);
    ~TStartUpSession();
    TStartUpSession(const TStartUpSession&) = delete;
    TStartUpSession& operator=(const TStartUpSession&) = delete;

    // The appliance's size, known from the installer's record before Begin: the room the
    // working folder needs follows from it.
    void SetApplianceSize(std::int64_t Bytes) { NeededBytes = NeededFreeBytes(Bytes); }
    // Writes the first log lines and makes the working folder inside Parent.
    TStartUpVerdict Begin(const std::wstring& Parent);
    // The answers to Ask: a folder picked, the picker cancelled (the question comes again), the
    // question declined (start-up ends with exit code 0).
    TStartUpVerdict Picked(const std::wstring& Folder);
    TStartUpVerdict PickerCancelled();
    TStartUpVerdict Declined();

    // The working folder once Proceed was answered.
    const std::wstring& UnpackPath() const { return Folder; }
    bool DebugMode() const { return Debug; }

    // Removes the working folder, or in debug mode keeps it; what could not be removed goes to
    // the log. Runs once, whichever way start-up or the run ended; the destructor calls it too.
    void End();

private:
    TStartUpVerdict Take(const std::wstring& Parent);
    TStartUpVerdict Ask(const std::wstring& Title, const std::wstring& Text);
    TStartUpVerdict Check();
    TStartUpVerdict Refuse(int ExitCode, const std::wstring& LogLine, const std::wstring& BoxText);

    TStartUpFolders& Folders;
    const TUiMode Mode;
    const bool Debug;
    TLogSink& Log;
    std::wstring Folder;
    TStartUpVerdict LastQuestion; // asked again when the picker is cancelled with no folder held
    bool HoldsFolder = false;
    bool PickedFolder = false;
    bool Ended = false;
    std::int64_t NeededBytes = FOUR_GIB;
};

// The lines every log starts with: how the installer runs and, in the wizard, how to debug it.
std::vector<std::wstring> FirstLogLines(TUiMode Mode, bool DebugMode);

} // namespace CorvelInstaller
