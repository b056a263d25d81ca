#pragma once
// The installer's decisions that need no window: the debug option, what each page does to
// the three buttons, when the window may close, the free-space test, the working folder.
#include "ControlTable.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace CorvelInstaller {

inline const std::wstring COMMANDLINE_OPTION_DEBUG = L"debug";

// True when one of the arguments (the program path excluded) is the debug option:
// -debug, --debug, or --debug= followed by anything.
bool HasDebugOption(const std::vector<std::wstring>& Arguments);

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

// The pause after each status line: twenty slices, each a sleep and then the window's pending
// messages, 100 ms each. Tests that walk many runs ask for less through the environment
// variable CORVEL_STATUS_PAUSE_MS (the whole pause, at most 2000); nothing else sets it.
constexpr int STATUS_PAUSE_SLICES = 20;
inline const std::wstring STATUS_PAUSE_VARIABLE = L"CORVEL_STATUS_PAUSE_MS";
unsigned StatusPauseSliceMs(const std::wstring& Setting);

enum class TPage { License = 0, Configuration = 1, HyperV = 2, Installation = 3, Complete = 4 };
constexpr int PAGE_COUNT = 5;

// What PageControlChange does to a button.
using TButtonChange = CorvelWindowKit::TControlChange;

struct TPageState {
    TButtonChange Back;
    TButtonChange Next;
    TButtonChange Cancel;
    bool RunsInstallation = false;
    bool ShowsLogOnCompletion = false; // the log memo moves onto the completion page
};

TPageState PageStateFor(TPage Page, bool LicenseTicked, bool DebugMode);

enum class TCloseDecision { Close, Refuse, Ask };
TCloseDecision CloseDecisionFor(TPage Page, bool CancelEnabled);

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

} // namespace CorvelInstaller
