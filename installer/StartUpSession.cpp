/*
 * Leads the start-up from the first log lines to a working folder that is protected and has enough
 * room. Begin and Picked both go through Take, which obtains the folder, and then Check, which
 * judges it; each answers with a verdict for the caller to act on. Where the wizard gets a
 * question, an unattended run gets a refusal with an exit code. HoldsFolder tells whether there is
 * a folder to give back, and End gives it back once, on a refusal or at destruction.
 */
#include "StartUpSession.h"

#include "ProductFacts.h"
#include "TextConv.h"
#include "WizardLogic.h"

namespace CorvelInstaller {

std::vector<std::wstring> FirstLogLines(TUiMode Mode, bool DebugMode)
{
    // Debug mode is tested first, so a quiet run in debug mode announces only debug.
    if (DebugMode)
        return {L"Info: installer is running in debug mode."};
    if (Mode == TUiMode::Quiet)
        return {L"Info: installer is running in quiet mode."};
    return {L"Info: installer is running in normal mode.", L"Info: append \"--debug\" to start in debug mode."};
}

// Folders and Log are kept as references and used again by the destructor, so both must outlive
// the session.
TStartUpSession::TStartUpSession(TStartUpFolders& Folders, TUiMode Mode, bool DebugMode, TLogSink& Log)
    : Folders(Folders), Mode(Mode), Debug(DebugMode), Log(Log)
{
}

TStartUpSession::~TStartUpSession() { End(); }

TStartUpVerdict TStartUpSession::Begin(const std::wstring& Parent, const std::wstring& Name)
{
    for (const auto& Line : FirstLogLines(Mode, Debug))
        Log.Add(Line);
    // Kept for the whole session: Picked puts the same name below another parent, so Begin has to
    // come first.
    AppName = WorkingFolderName(Name);
    return Take(WorkingFolderIn(Parent, AppName));
}

TStartUpVerdict TStartUpSession::Picked(const std::wstring& PickedParent)
{
    // The folder given up stays on disk as it is.
    Folders.Release();
    // Cleared before Take, which may refuse the new path; otherwise End would try to give back a
    // folder already released.
    HoldsFolder = false;
    // Stays set from here on and changes which space question Check asks.
    PickedFolder = true;
    return Take(WorkingFolderIn(PickedParent, AppName));
}

TStartUpVerdict TStartUpSession::PickerCancelled()
{
    // No folder held: the path was refused before anything was made; the question comes again.
    if (!HoldsFolder)
        return {TStartUpAction::Ask, CorvelFacts::INSTALLER_TITLE, SPECIAL_CHARACTER_TEXT};
    // The folder is still held, so it is judged again with a fresh reading of the free space, and
    // the same question normally returns.
    return Check();
}

// The user's own choice is no failure: exit code of success, no log line and no box, but the
// folder is still given back.
TStartUpVerdict TStartUpSession::Declined() { return Refuse(EXIT_SUCCESS_CODE, L"", L""); }

TStartUpVerdict TStartUpSession::Take(const std::wstring& Wanted)
{
    // Tested before anything is made on disk, so a path with such a character leaves no folder
    // behind.
    if (HasCmdSpecialCharacter(Wanted)) {
        Log.Add(L"Error : the working folder " + Wanted + L" would hold one of the characters % ! ^ & \".");
        if (Mode != TUiMode::Wizard)
            return Refuse(EXIT_STEP_FAILED, L"", L"");
        return {TStartUpAction::Ask, CorvelFacts::INSTALLER_TITLE, SPECIAL_CHARACTER_TEXT};
    }
    Folder = Folders.Take(Wanted, Log);
    if (Folder.empty()) {
        // Nobody is there to read a box in an unattended run: the exit code says it.
        return Mode == TUiMode::Wizard ? Refuse(EXIT_SUCCESS_CODE, FOLDER_NOT_CREATED_TEXT, FOLDER_NOT_CREATED_TEXT)
                                       : Refuse(EXIT_STEP_FAILED, FOLDER_NOT_CREATED_TEXT, L"");
    }
    HoldsFolder = true;
    Log.AddToFileOnly(L"Working folder: " + Folder);
    return Check();
}

TStartUpVerdict TStartUpSession::Check()
{
    const bool Unattended = Mode != TUiMode::Wizard;
    if (!Folders.Protected()) {
        // The text's question is cut off at " do you", since nobody can answer it in the log. Were
        // the phrase absent, find would give npos and the whole text would be logged.
        if (Unattended)
            return Refuse(EXIT_STEP_FAILED,
                          L"Error : " + UNPROTECTED_FOLDER_TEXT.substr(0, UNPROTECTED_FOLDER_TEXT.find(L" do you")),
                          L"");
        return {TStartUpAction::Ask, CorvelFacts::INSTALLER_TITLE, UNPROTECTED_FOLDER_TEXT};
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
    return {TStartUpAction::Ask, SpaceQuestionTitle(NeededBytes), SpaceQuestionText(Question)};
}

// An empty LogLine writes nothing. The folder is given back before the verdict is returned, so it
// is already gone when the caller shows BoxText.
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
    // Set even when no folder is held. A session must not take another folder after this, because
    // End would no longer give it back.
    Ended = true;
    if (!HoldsFolder)
        return;
    HoldsFolder = false;
    // Debug mode leaves the folder and its contents on disk to be looked at; otherwise it is
    // removed, and a problem is only logged.
    if (Debug)
        Folders.Release();
    else if (const std::wstring Problem = Folders.Remove(); !Problem.empty())
        Log.Add(L"Error: " + Problem);
}

} // namespace CorvelInstaller
