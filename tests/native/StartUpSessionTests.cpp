/*
 * Checks how the installer's start-up takes, judges and gives up its working folder, using fake
 * folders that never touch a disk. The session tests set the fake's answers in a TSessionRun, call
 * Begin with a parent folder and, in wizard mode, go on with the answers to its questions. They
 * compare the returned verdict, the log lines and the fake's list of calls, whose order counts.
 * Most of what start-up decides comes from three answers of the fake: whether the parent may be
 * used, whether a folder could be made in it, and how protected and roomy that folder is. The last
 * test covers the log sink by itself.
 */
#include "StartUpSession.h"
#include "WizardLogic.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using namespace CorvelInstaller;

namespace {

// A machine whose folders can be had or not, protected or not, with so much free space each.
struct TFakeFolders final : TStartUpFolders {
    struct TFolder {
        // Each argument has a default, so a table row can stop early: {} can be had, is protected
        // and has 8 GiB free, {false} cannot be made, and {true, true, 100} has 100 bytes free.
        // The constructor must stay implicit for those braces to work. The LL matters, since 8 <<
        // 30 does not fit a 32-bit int.
        TFolder(bool CanTake = true, bool IsProtected = true, std::int64_t Free = 8LL << 30,
                std::wstring UnsafeWhy = {})
            : CanTake(CanTake), IsProtected(IsProtected), Free(Free), UnsafeWhy(std::move(UnsafeWhy))
        {
        }
        bool CanTake;
        bool IsProtected;
        // In bytes; -1 plays the part of a drive whose free space cannot be measured.
        std::int64_t Free;
        std::wstring UnsafeWhy; // its parent can be changed by other accounts
    };
    // The key has to match to the letter, closing backslash included, so tests build it with
    // FolderIn. An entry under the bare parent would not be found by Unsafe or Take, and the
    // default would answer instead.
    std::map<std::wstring, TFolder> Known; // by the folder asked for; others can be had as default
    // The folder taken and not yet given up; empty when there is none. Protected answers for this
    // folder, so its answer means something only after a Take that worked.
    std::wstring Held;
    // Take, Release, Keep and Remove write here; the questions Unsafe, Protected and FreeSpace do
    // not. An empty list therefore proves that nothing was made.
    std::vector<std::wstring> Calls;
    std::wstring RemoveProblem;
    std::wstring CurrentFolder = L"C:\\Users\\me"; // what a relative path is taken from

    std::wstring FullPathOf(const std::wstring& Path) override
    {
        // A colon as second character is enough to leave a path as it is, so "D:work" comes back
        // unchanged, while "work" becomes "C:\Users\me\work".
        return Path.size() > 1 && Path[1] == L':' ? Path : CurrentFolder + L"\\" + Path;
    }

    const TFolder& Of(const std::wstring& Folder) const
    {
        // Static because a reference to it is returned and has to outlive the call.
        static const TFolder Default;
        const auto It = Known.find(Folder);
        return It == Known.end() ? Default : It->second;
    }
    // Known by the folder made in a parent: the parent and the fresh name below.
    static std::wstring FolderIn(const std::wstring& Parent) { return Parent + L"\\CorvelInstaller-0001\\"; }
    std::wstring Unsafe(const std::wstring& Parent) override { return Of(FolderIn(Parent)).UnsafeWhy; }
    std::wstring Take(const std::wstring& Parent, CorvelUtils::TStrings&) override
    {
        // Noted before the outcome is known, so a failed attempt shows up too: the rows without a
        // folder still expect one "take".
        Calls.push_back(L"take " + FolderIn(Parent));
        // An empty string is how Take reports failure; Held is left as it was.
        if (!Of(FolderIn(Parent)).CanTake)
            return L"";
        Held = FolderIn(Parent);
        return Held;
    }
    bool Protected() const override { return Of(Held).IsProtected; }
    std::int64_t FreeSpace(const std::wstring& Folder) override { return Of(Folder).Free; }
    void Release() override
    {
        // No expected list holds a "release", so a session that released its folder instead of
        // keeping or removing it would fail wherever the calls are compared.
        Calls.push_back(L"release " + Held);
        Held.clear();
    }
    void Keep() override
    {
        Calls.push_back(L"keep " + Held);
        Held.clear();
    }
    std::wstring Remove() override
    {
        // Held is emptied after it is noted, so a second clean-up would add a "remove " without a
        // folder name and break the comparison.
        Calls.push_back(L"remove " + Held);
        Held.clear();
        return RemoveProblem;
    }
};

// The log's callback holds this object's address, so a TSessionRun must stay where it was made: a
// copy's log would write into the first one's FileLines. A session uses both Folders and Log, so
// declare it after the run, to be destroyed before it.
struct TSessionRun {
    TFakeFolders Folders;
    std::vector<std::wstring> FileLines;
    TLogSink Log{[this](const std::wstring& S) { FileLines.push_back(S); }};
};

const std::wstring DEFAULT_PARENT = L"C:\\Windows\\Temp";
// Built from DEFAULT_PARENT, which has to be defined above it: constants of one file are
// initialised from top to bottom.
const std::wstring DEFAULT = TFakeFolders::FolderIn(DEFAULT_PARENT);
const std::wstring PICKED = TFakeFolders::FolderIn(L"D:\\Scratch");

} // namespace

// Every way start-up can end, in each mode: what the caller is told and what becomes of the
// working folder.
TEST(StartUpSession, VerdictsByModeAndFolder)
{
    struct TCase {
        const char* Name;
        TUiMode Mode;
        bool Debug;
        TFakeFolders::TFolder Default;
        TStartUpAction Action;
        int ExitCode;
        std::wstring Title;
        std::wstring Text;
        std::wstring LastLogLine;
        std::vector<std::wstring> FolderCalls; // after Begin and, for a refusal, its clean-up
    };
    // One byte short of 4 GiB (4294967296), so the rows using it test the very edge of the 4GB
    // that start-up asks for.
    const std::int64_t Small = 4294967295LL;
    const std::wstring NotCreated = L"Error : directory for unpacking could not be created";
    const std::wstring NoSpaceLine =
        L"Error : no free disk space for temp data! ( 4GB needed ): 4294967295 bytes free at " + DEFAULT;
    const std::wstring UnprotectedLine =
        L"Error : The selected folder cannot be protected against changes by other users (its drive keeps no "
        L"access rights).";
    // The second of the wizard's first lines. Where a wizard row expects it as the last line,
    // nothing was added to the window's log after it: the questions about room and protection
    // appear in the verdict alone.
    const std::wstring Last = L"Info: append \"--debug\" to start in debug mode.";
    const std::wstring Quiet = L"Info: installer is running in quiet mode.";
    const std::wstring Space = SPACE_QUESTION_TITLE, Select = L"do you wish to select directory?";
    const std::wstring Take = L"take " + DEFAULT, Remove = L"remove " + DEFAULT, Keep = L"keep " + DEFAULT;
    using A = TStartUpAction;
    using M = TUiMode;
    // clang-format off
    const TCase Cases[] = {
        {"wizard, room enough",               M::Wizard,  false, {},                  A::Proceed, 0,    L"", L"",         Last,            {Take}},
        {"quiet, room enough",                M::Quiet,   false, {},                  A::Proceed, 0,    L"", L"",         Quiet,           {Take}},
        {"wizard, no folder",                 M::Wizard,  false, {false},             A::Refuse,  0,    L"", NotCreated,  NotCreated,      {Take}},
        {"passive, no folder: no box",        M::Passive, false, {false},             A::Refuse,  1603, L"", L"",         NotCreated,      {Take}},
        {"quiet, no folder",                  M::Quiet,   false, {false},             A::Refuse,  1603, L"", L"",         NotCreated,      {Take}},
        {"wizard, too little room",           M::Wizard,  false, {true, true, Small}, A::Ask,     0,    Space, Select,    Last,            {Take}},
        {"wizard, room unknown",              M::Wizard,  false, {true, true, -1},    A::Ask,     0,    Space, Select,    Last,            {Take}},
        {"quiet, too little room: removed",   M::Quiet,   false, {true, true, Small}, A::Refuse,  112,  L"", L"",         NoSpaceLine,     {Take, Remove}},
        {"passive, too little room: removed", M::Passive, false, {true, true, Small}, A::Refuse,  112,  L"", L"",         NoSpaceLine,     {Take, Remove}},
        {"quiet debug, too little room: kept",M::Quiet,   true,  {true, true, Small}, A::Refuse,  112,  L"", L"",         NoSpaceLine,     {Take, Keep}},
        {"wizard, unprotected",               M::Wizard,  false, {true, false},       A::Ask,     0,    L"Corvel Installer", UNPROTECTED_FOLDER_TEXT, Last, {Take}},
        {"quiet, unprotected: removed",       M::Quiet,   false, {true, false},       A::Refuse,  1603, L"", L"",         UnprotectedLine, {Take, Remove}},
        {"passive, unprotected: removed",     M::Passive, false, {true, false},       A::Refuse,  1603, L"", L"",         UnprotectedLine, {Take, Remove}},
    };
    // clang-format on
    for (const auto& C : Cases) {
        TSessionRun Run;
        // Set before Begin, which takes and judges the folder in one go.
        Run.Folders.Known[DEFAULT] = C.Default;
        TStartUpSession Session(Run.Folders, C.Mode, C.Debug, Run.Log);
        const TStartUpVerdict V = Session.Begin(DEFAULT_PARENT);
        EXPECT_EQ(V.Action, C.Action) << C.Name;
        EXPECT_EQ(V.ExitCode, C.ExitCode) << C.Name;
        EXPECT_EQ(V.Title, C.Title) << C.Name;
        EXPECT_EQ(V.Text, C.Text) << C.Name;
        // Leaves the test if the log is empty, because Count() - 1 below needs at least one line.
        ASSERT_GT(Run.Log.Count(), 0u) << C.Name;
        EXPECT_EQ(Run.Log.Get(Run.Log.Count() - 1), C.LastLogLine) << C.Name;
        // The session is still alive here, so a "remove" or "keep" in the list was done by Begin
        // itself and not by the session's end. The rows that ask or proceed show only the "take",
        // as the folder is still held.
        EXPECT_EQ(Run.Folders.Calls, C.FolderCalls) << C.Name;
    }
}

// A 9 GiB appliance beside the installer: 8 GiB free is too little, and the refusal says how much.
TEST(StartUpSession, ALargeApplianceNeedsItsOwnRoom)
{
    for (TUiMode Mode : {TUiMode::Wizard, TUiMode::Quiet}) {
        TSessionRun Run;
        // 8 GiB is enough in the table above, where no appliance size is set; only the 9 GiB given
        // below makes it too little.
        Run.Folders.Known[DEFAULT] = {true, true, 8LL << 30};
        TStartUpSession Session(Run.Folders, Mode, false, Run.Log);
        // Has to come before Begin, which compares the free space with the need.
        Session.SetApplianceSize(9LL << 30);
        const TStartUpVerdict V = Session.Begin(DEFAULT_PARENT);
        const std::wstring Title = L"no free disk space for temp data! ( 10GB needed )";
        if (Mode == TUiMode::Wizard) {
            EXPECT_EQ(V.Action, TStartUpAction::Ask);
            EXPECT_EQ(V.Title, Title);
        } else {
            EXPECT_EQ(V.ExitCode, 112);
            // The wizard's title doubles as the unattended log text, followed by the bytes found:
            // 8 * 2^30 = 8589934592.
            EXPECT_EQ(Run.Log.Get(Run.Log.Count() - 1), L"Error : " + Title + L": 8589934592 bytes free at " + DEFAULT);
        }
    }
}

// A parent that other accounts could change, or whose path cmd.exe would change, is refused
// before anything is made in it: the wizard asks for another (and asks again when the picker is
// cancelled), unattended runs end with 1603.
TEST(StartUpSession, AParentOthersCanChangeIsRefusedBeforeAnythingIsMade)
{
    const std::wstring Why = L"\"D:\\Shared\" may be renamed, replaced or given other rights by accounts that are not "
                             L"administrators.";
    const std::wstring Shared = L"D:\\Shared";
    for (TUiMode Mode : {TUiMode::Wizard, TUiMode::Quiet}) {
        SCOPED_TRACE(static_cast<int>(Mode));
        TSessionRun Run;
        // Filed under the folder that would be made in the parent, since that is where the fake's
        // Unsafe looks.
        Run.Folders.Known[TFakeFolders::FolderIn(Shared)].UnsafeWhy = Why;
        TStartUpSession Session(Run.Folders, Mode, false, Run.Log);
        const TStartUpVerdict V = Session.Begin(Shared);
        EXPECT_TRUE(Run.Folders.Calls.empty()) << "nothing made";
        // Holds in both modes: unlike the question about room, this reason is logged even when the
        // wizard goes on to ask.
        EXPECT_EQ(Run.Log.Get(Run.Log.Count() - 1), L"Error : " + Why);
        if (Mode == TUiMode::Quiet) {
            EXPECT_EQ(V.Action, TStartUpAction::Refuse);
            EXPECT_EQ(V.ExitCode, 1603);
            continue;
        }
        EXPECT_EQ(V.Action, TStartUpAction::Ask);
        EXPECT_EQ(V.Text, Why + L" do you wish to select directory?");
        // Cancelling repeats the question last asked, reason included. The loop below checks that
        // it follows each new refusal and does not fall back to the first one.
        EXPECT_EQ(Session.PickerCancelled().Text, V.Text);
        EXPECT_EQ(Session.Picked(L"D:\\100%").Text, SPECIAL_CHARACTER_TEXT);
        // A typed answer names its whole way: a relative one would land below the elevated
        // installer's current folder or drive.
        for (const wchar_t* Relative : {L"work", L"D:work", L"\\work"}) {
            // The fake would return "D:work" unchanged and let a folder be made there, so this
            // refusal has to come from the session's own check of the path.
            const TStartUpVerdict Again = Session.Picked(Relative);
            EXPECT_EQ(Again.Action, TStartUpAction::Ask);
            EXPECT_EQ(Again.Text, L"\"" + std::wstring(Relative) +
                                      L"\" is not a full path: type the whole path of a folder, such as C:\\Corvel. do "
                                      L"you wish to select directory?");
            EXPECT_EQ(Session.PickerCancelled().Text, Again.Text);
        }
        EXPECT_TRUE(Run.Folders.Calls.empty()) << "nothing made";
        EXPECT_EQ(Session.Picked(L"D:\\Scratch").Action, TStartUpAction::Proceed);
        // The path to unpack to is the fresh folder made inside the picked one, not the picked
        // folder itself.
        EXPECT_EQ(Session.UnpackPath(), PICKED);
        EXPECT_EQ(Run.Folders.Calls, std::vector<std::wstring>{L"take " + PICKED});
    }
    // A relative /folder is judged where it really is: below a current folder with a %.
    TSessionRun Run;
    // Begin resolves a relative parent where Picked turns one down: "work" becomes
    // "C:\Users\me\50%\work", and the % in the resolved path is what gets it refused.
    Run.Folders.CurrentFolder = L"C:\\Users\\me\\50%";
    TStartUpSession Session(Run.Folders, TUiMode::Wizard, false, Run.Log);
    EXPECT_EQ(Session.Begin(L"work").Text, SPECIAL_CHARACTER_TEXT);
    EXPECT_TRUE(Run.Folders.Calls.empty()) << "nothing made";
}

// Debug mode replaces the line about the mode, whichever it is, and only the wizard without debug
// gets the hint on how to turn it on.
TEST(StartUpSession, TheFirstLinesSayHowTheInstallerRuns)
{
    EXPECT_EQ(FirstLogLines(TUiMode::Wizard, false),
              (std::vector<std::wstring>{L"Info: installer is running in normal mode.",
                                         L"Info: append \"--debug\" to start in debug mode."}));
    EXPECT_EQ(FirstLogLines(TUiMode::Passive, false),
              std::vector<std::wstring>{L"Info: installer is running in passive mode."});
    EXPECT_EQ(FirstLogLines(TUiMode::Quiet, false),
              std::vector<std::wstring>{L"Info: installer is running in quiet mode."});
    for (TUiMode Mode : {TUiMode::Wizard, TUiMode::Passive, TUiMode::Quiet})
        EXPECT_EQ(FirstLogLines(Mode, true), std::vector<std::wstring>{L"Info: installer is running in debug mode."});
}

// The wizard's question, answered: a cancelled picker asks again, a picked folder is measured on
// its own (an unmeasurable one gets its own question), and Close ends start-up with exit code 0,
// the folder removed.
TEST(StartUpSession, TheWizardsAnswers)
{
    TSessionRun Run;
    Run.Folders.Known[DEFAULT] = {true, true, 100};
    Run.Folders.Known[PICKED] = {true, true, -1};
    TStartUpSession Session(Run.Folders, TUiMode::Wizard, false, Run.Log);
    EXPECT_EQ(Session.Begin(DEFAULT_PARENT).Action, TStartUpAction::Ask);

    TStartUpVerdict V = Session.PickerCancelled();
    EXPECT_EQ(V.Action, TStartUpAction::Ask);
    EXPECT_EQ(V.Text, L"do you wish to select directory?");

    V = Session.Picked(L"D:\\Scratch");
    EXPECT_EQ(V.Action, TStartUpAction::Ask);
    EXPECT_NE(V.Text.find(L"cannot be measured"), std::wstring::npos) << V.Text;
    // The picked folder is already taken while its question is still open, so declining has to
    // clean it up as well.
    EXPECT_EQ(Session.UnpackPath(), PICKED);

    // Ending start-up by the person's own choice is no failure, hence exit code 0 and no text to
    // show. The calls below are compared before the session is destroyed, so Declined does the
    // removal itself.
    V = Session.Declined();
    EXPECT_EQ(V.Action, TStartUpAction::Refuse);
    EXPECT_EQ(V.ExitCode, 0);
    EXPECT_TRUE(V.Text.empty());
    // The folder given up is this run's own and empty: it is removed, not left behind.
    EXPECT_EQ(Run.Folders.Calls, (std::vector<std::wstring>{L"take " + DEFAULT, L"remove " + DEFAULT, L"take " + PICKED,
                                                            L"remove " + PICKED}));
}

TEST(StartUpSession, APickedFolderWithRoomProceedsThere)
{
    TSessionRun Run;
    Run.Folders.Known[DEFAULT] = {true, true, 100};
    TStartUpSession Session(Run.Folders, TUiMode::Wizard, false, Run.Log);
    Session.Begin(DEFAULT_PARENT);
    EXPECT_EQ(Session.Picked(L"D:\\Scratch").Action, TStartUpAction::Proceed);
    // Read from the file's lines because Log.Get does not return lines meant for the file alone.
    EXPECT_EQ(Session.UnpackPath(), PICKED);
    // The log file names each folder taken; the window's log does not.
    EXPECT_EQ(Run.FileLines.back(), L"Working folder: " + PICKED);
    for (std::size_t I = 0; I < Run.Log.Count(); ++I)
        EXPECT_EQ(Run.Log.Get(I).find(L"Working folder"), std::wstring::npos);
}

// The clean-up runs once, whichever way out is taken, and says what it could not remove.
TEST(StartUpSession, TheCleanUpRunsOnceAndLogsItsProblem)
{
    for (bool Debug : {false, true}) {
        TSessionRun Run;
        Run.Folders.RemoveProblem = L"\"x\" could not be deleted.";
        {
            // The inner block destroys the session before the calls are compared, so two calls of
            // End and the destructor together may leave only one clean-up in the list.
            TStartUpSession Session(Run.Folders, TUiMode::Quiet, Debug, Run.Log);
            ASSERT_EQ(Session.Begin(DEFAULT_PARENT).Action, TStartUpAction::Proceed);
            Session.End();
            Session.End();
        }
        const std::vector<std::wstring> Expected{L"take " + DEFAULT, (Debug ? L"keep " : L"remove ") + DEFAULT};
        EXPECT_EQ(Run.Folders.Calls, Expected) << Debug;
        // Compares two truths: the problem is the last line exactly when debug is off. In debug
        // mode the folder is kept, Remove is not called, and there is no problem to report.
        EXPECT_EQ(Run.Log.Get(Run.Log.Count() - 1) == L"Error: \"x\" could not be deleted.", !Debug);
    }
    // Nothing held, nothing removed.
    TSessionRun Run;
    Run.Folders.Known[DEFAULT] = {false};
    {
        TStartUpSession Session(Run.Folders, TUiMode::Quiet, false, Run.Log);
        Session.Begin(DEFAULT_PARENT);
    }
    EXPECT_EQ(Run.Folders.Calls, std::vector<std::wstring>{L"take " + DEFAULT});
}

TEST(LogSink, KeepsWritesAndShowsLinesAddedBeforeTheWindow)
{
    std::vector<std::wstring> File, Shown;
    TLogSink Sink([&](const std::wstring& S) { File.push_back(S); });
    Sink.Add(L"a");
    Sink.AddToFileOnly(L"for support");
    // Showing first replays the lines kept so far, here "a", and then passes on new ones as they
    // come. The line for the file alone is neither replayed nor counted, which leaves two lines,
    // with "b" at index 1.
    Sink.Show([&](const std::wstring& S) { Shown.push_back(S); });
    Sink.Add(L"b");
    EXPECT_EQ(File, (std::vector<std::wstring>{L"a", L"for support", L"b"}));
    EXPECT_EQ(Shown, (std::vector<std::wstring>{L"a", L"b"}));
    ASSERT_EQ(Sink.Count(), 2u);
    EXPECT_EQ(Sink.Get(1), L"b");
}
