#include "StartUpSession.h"

#include "FolderSafety.h"
#include "ProductFacts.h"
#include "TextConv.h"

namespace CorvelInstaller {

bool HasCmdSpecialCharacter(const std::wstring& Path)
{
    return Path.find_first_of(CMD_SPECIAL_CHARACTERS) != std::wstring::npos;
}

std::int64_t NeededFreeBytes(std::int64_t ApplianceSize)
{
    return ApplianceSize + PAYLOAD_MARGIN > FOUR_GIB ? ApplianceSize + PAYLOAD_MARGIN : FOUR_GIB;
}

std::wstring SpaceQuestionTitle(std::int64_t Needed)
{
    if (Needed <= FOUR_GIB)
        return SPACE_QUESTION_TITLE;
    const std::int64_t GiB = 1LL << 30;
    return L"no free disk space for temp data! ( " + CorvelUtils::DecimalText((Needed + GiB - 1) / GiB) +
           L"GB needed )";
}

TSpaceQuestion SpaceQuestionFor(std::int64_t FreeBytes, bool PickedFolder, std::int64_t Needed)
{
    if (HasEnoughFreeSpace(FreeBytes, Needed))
        return TSpaceQuestion::None;
    return PickedFolder && FreeBytes < 0 ? TSpaceQuestion::CannotMeasure : TSpaceQuestion::TooLittleSpace;
}

std::wstring SpaceQuestionText(TSpaceQuestion Question)
{
    if (Question == TSpaceQuestion::CannotMeasure)
        return L"the free disk space of the selected directory cannot be measured. do you wish to select directory?";
    return L"do you wish to select directory?";
}

std::wstring WorkingFolderSecurity(const std::wstring& UserSid)
{
    // Owner Administrators (O:BA); protected (P), auto-inherited (AI); folders and files below
    // inherit (OICI). 0x1200A9 is FILE_GENERIC_READ | FILE_GENERIC_EXECUTE.
    return L"O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;" + UserSid + L")";
}

std::vector<std::wstring> FirstLogLines(TUiMode Mode, bool DebugMode)
{
    if (DebugMode)
        return {L"Info: installer is running in debug mode."};
    if (Mode == TUiMode::Quiet)
        return {L"Info: installer is running in quiet mode."};
    if (Mode == TUiMode::Passive)
        return {L"Info: installer is running in passive mode."};
    return {L"Info: installer is running in normal mode.", L"Info: append \"--debug\" to start in debug mode."};
}

TStartUpSession::TStartUpSession(TStartUpFolders& Folders, TUiMode Mode, bool DebugMode, TLogSink& Log)
    : Folders(Folders), Mode(Mode), Debug(DebugMode), Log(Log)
{
}

TStartUpSession::~TStartUpSession() { End(); }

TStartUpVerdict TStartUpSession::Begin(const std::wstring& Parent)
{
    for (const auto& Line : FirstLogLines(Mode, Debug))
        Log.Add(Line);
    return Take(Parent);
}

TStartUpVerdict TStartUpSession::Picked(const std::wstring& PickedParent)
{
    // The folder given up is removed: it is this run's own and nothing was put in it.
    if (HoldsFolder) {
        HoldsFolder = false;
        if (const std::wstring Problem = Folders.Remove(); !Problem.empty())
            Log.Add(L"Error: " + Problem);
    }
    PickedFolder = true;
    // A relative answer would be taken from the elevated installer's current folder, a place the
    // person did not name.
    if (!IsFullPathText(PickedParent)) {
        const std::wstring Why = L"\"" + PickedParent +
                                 L"\" is not a full path: type the whole path of a folder, such as "
                                 L"C:\\Corvel.";
        Log.Add(L"Error : " + Why);
        return Ask(CorvelFacts::INSTALLER_TITLE, Why + UNSAFE_PARENT_QUESTION_END);
    }
    return Take(PickedParent);
}

TStartUpVerdict TStartUpSession::PickerCancelled()
{
    // No folder held: the parent was refused before anything was made; the question comes again.
    if (!HoldsFolder)
        return LastQuestion;
    return Check();
}

TStartUpVerdict TStartUpSession::Declined() { return Refuse(EXIT_SUCCESS_CODE, L"", L""); }

TStartUpVerdict TStartUpSession::Ask(const std::wstring& Title, const std::wstring& Text)
{
    LastQuestion = {TStartUpAction::Ask, Title, Text};
    return LastQuestion;
}

TStartUpVerdict TStartUpSession::Take(const std::wstring& Parent)
{
    const bool Unattended = Mode != TUiMode::Wizard;
    // The characters are judged in the path the working folder will have, not in the text given.
    if (const std::wstring Full = Folders.FullPathOf(Parent); HasCmdSpecialCharacter(Full)) {
        Log.Add(L"Error : the working folder's parent " + Full + L" holds one of the characters % ! ^ & \".");
        return Unattended ? Refuse(EXIT_STEP_FAILED, L"", L"")
                          : Ask(CorvelFacts::INSTALLER_TITLE, SPECIAL_CHARACTER_TEXT);
    }
    if (const std::wstring Why = Folders.Unsafe(Parent); !Why.empty()) {
        Log.Add(L"Error : " + Why);
        return Unattended ? Refuse(EXIT_STEP_FAILED, L"", L"")
                          : Ask(CorvelFacts::INSTALLER_TITLE, Why + UNSAFE_PARENT_QUESTION_END);
    }
    Folder = Folders.Take(Parent, Log);
    if (Folder.empty()) {
        // Nobody is there to read a box in an unattended run: the exit code says it.
        return Unattended ? Refuse(EXIT_STEP_FAILED, FOLDER_NOT_CREATED_TEXT, L"")
                          : Refuse(EXIT_SUCCESS_CODE, FOLDER_NOT_CREATED_TEXT, FOLDER_NOT_CREATED_TEXT);
    }
    HoldsFolder = true;
    Log.AddToFileOnly(L"Working folder: " + Folder);
    return Check();
}

TStartUpVerdict TStartUpSession::Check()
{
    const bool Unattended = Mode != TUiMode::Wizard;
    if (!Folders.Protected()) {
        if (Unattended)
            return Refuse(EXIT_STEP_FAILED,
                          L"Error : " + UNPROTECTED_FOLDER_TEXT.substr(0, UNPROTECTED_FOLDER_TEXT.find(L" do you")),
                          L"");
        return Ask(CorvelFacts::INSTALLER_TITLE, UNPROTECTED_FOLDER_TEXT);
    }
    const std::int64_t FreeBytes = Folders.FreeSpace(Folder);
    const TSpaceQuestion Question = SpaceQuestionFor(FreeBytes, PickedFolder, NeededBytes);
    if (Question == TSpaceQuestion::None)
        return {};
    if (Unattended)
        return Refuse(EXIT_NOT_ENOUGH_SPACE,
                      L"Error : " + SpaceQuestionTitle(NeededBytes) + L": " + CorvelUtils::DecimalText(FreeBytes) +
                          L" bytes free at " + Folder,
                      L"");
    return Ask(SpaceQuestionTitle(NeededBytes), SpaceQuestionText(Question));
}

TStartUpVerdict TStartUpSession::Refuse(int ExitCode, const std::wstring& LogLine, const std::wstring& BoxText)
{
    if (!LogLine.empty())
        Log.Add(LogLine);
    End();
    return {TStartUpAction::Refuse, L"", BoxText, ExitCode};
}

void TStartUpSession::End()
{
    if (Ended)
        return;
    Ended = true;
    if (!HoldsFolder)
        return;
    HoldsFolder = false;
    if (Debug)
        Folders.Keep();
    else if (const std::wstring Problem = Folders.Remove(); !Problem.empty())
        Log.Add(L"Error: " + Problem);
}

} // namespace CorvelInstaller
