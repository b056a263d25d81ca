// Which folders may hold the elevated installer's working folder, decided from owners and
// access lists given as data.
#include "FolderSafety.h"
#include "LeftoverFolders.h"
#include "TextConv.h"

#include <gtest/gtest.h>

#include <cwchar>

using namespace CorvelInstaller;

namespace {

// Checks the installer's trust rules for folders, log files, registry keys, drives and left-over
// working folders, without touching a real disk, token or registry. Small builders give owners and
// access lists as plain data; the tests alter copies of them and compare the returned reason,
// where empty text means no objection. One security record serves for folders, files and keys, yet
// the rules differ: new entries are tolerated in a folder on the way, but not in a log file or a
// left-over folder. The installer's account comes in two forms, because an unelevated side changes
// the answer. The identifiers stand first, as both forms are built from one of them.
const std::wstring SYSTEM = L"S-1-5-18", ADMINS = L"S-1-5-32-544", USERS = L"S-1-5-32-545", AUTHENTICATED = L"S-1-5-11",
                   CREATOR_OWNER = L"S-1-3-0", OWNER_RIGHTS = L"S-1-3-4",
                   TRUSTED_INSTALLER = L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464",
                   ELEVATING_ADMIN = L"S-1-5-21-1-2-3-500", DESKTOP_USER = L"S-1-5-21-1-2-3-1001";
// Access masks as Windows counts them for files and folders. MODIFY lacks the bits 0x40 and
// 0x40000, which FULL has, so the cases on deleting what is inside and on changing the access list
// add those bits by themselves. APPEND on a folder means adding subfolders.
constexpr std::uint32_t FULL = 0x1F01FF, MODIFY = 0x1301BF, READ_EXECUTE = 0x1200A9, APPEND = 0x4, ADD_FILE = 0x2;
// The installer's account: with no unelevated side (SYSTEM, UAC off, the built-in Administrator),
// and as an administrator who elevated through UAC.
const TOwnAccount ADMIN{ELEVATING_ADMIN, false}, ADMIN_WITH_TWIN{ELEVATING_ADMIN, true};

// Builds a granting entry: the fixed true is what makes it grant. A denying entry is therefore
// written out by hand, with false in that place. InheritOnly marks an entry that applies to what
// is made inside and not to the folder itself.
TAccessEntry Allow(const std::wstring& Sid, std::uint32_t Mask, bool InheritOnly = false)
{
    return {Sid, Mask, true, InheritOnly};
}

// The drive's root, the Windows folder and its Temp as Windows sets them up.
TFolderSecurity Root()
{
    // The values go by position: the two trues say that the rights were read and that there is an
    // access list, the false that this is no link. Authenticated users get MODIFY here as an
    // inherit-only entry, so a check that ignored that flag would refuse every path on the drive.
    return {L"C:\\",
            true,
            false,
            SYSTEM,
            true,
            {Allow(ADMINS, FULL), Allow(SYSTEM, FULL), Allow(USERS, READ_EXECUTE), Allow(AUTHENTICATED, APPEND),
             Allow(AUTHENTICATED, MODIFY, true), Allow(CREATOR_OWNER, 0x10000000, true)}};
}
TFolderSecurity WindowsFolder()
{
    // The owner is neither SYSTEM nor Administrators but the service account that owns Windows'
    // own files. It must count as trusted, or the default working folder would be refused.
    return {L"C:\\Windows",
            true,
            false,
            TRUSTED_INSTALLER,
            true,
            {Allow(TRUSTED_INSTALLER, FULL), Allow(ADMINS, MODIFY), Allow(SYSTEM, MODIFY), Allow(USERS, READ_EXECUTE)}};
}
TFolderSecurity WindowsTemp()
{
    // Users may add files and folders here and the folder must still pass: adding a new entry does
    // not let them rename or replace one that another account owns.
    return {L"C:\\Windows\\Temp",
            true,
            false,
            SYSTEM,
            true,
            {Allow(ADMINS, FULL), Allow(SYSTEM, FULL), Allow(USERS, ADD_FILE | APPEND | 0x20),
             Allow(CREATOR_OWNER, FULL, true), Allow(OWNER_RIGHTS, FULL)}};
}

} // namespace

TEST(FolderSafety, OwnersAndAccessListsOnTheWay)
{
    // Chain runs from the drive's root down to the folder itself, the order in which
    // FoldersOnTheWay lists a path.
    struct TCase {
        const char* Name;
        std::vector<TFolderSecurity> Chain;
        std::wstring Problem; // empty: safe
    };
    // Takes the folder by value, so the change lands on a copy and UsersOwn can serve several
    // cases. Change is generic because each case passes its own lambda.
    auto With = [](TFolderSecurity F, auto Change) {
        Change(F);
        return F;
    };
    // Both the owner and an entry point at the desktop user. The expected text speaks of the
    // owner, so ownership is reported ahead of what the entries grant.
    const TFolderSecurity UsersOwn = {L"C:\\X",     true, false,
                                      DESKTOP_USER, true, {Allow(DESKTOP_USER, FULL), Allow(ADMINS, FULL)}};
    // The common end of three expected messages. It is one wording for different rights: MODIFY on
    // the folder, 0x40 for deleting what is inside and 0x40000 for changing the access list each
    // lead to it.
    const std::wstring RenamedBy = L" may be renamed, replaced or given other rights by accounts that are not "
                                   L"administrators.";
    // Apart from the empty chain, each refused case has one offending folder, and the message must
    // name that one, not the end of the path. An empty chain is refused too, so a path that could
    // not be split into folders does not pass for want of objections. A link is refused below the
    // root but accepted as the root itself.
    const TCase Cases[] = {
        {"the default: the Windows folder's Temp", {Root(), WindowsFolder(), WindowsTemp()}, L""},
        {"a drive's root: users may add folders but not rename them", {Root()}, L""},
        {"a folder the elevating administrator owns",
         {Root(),
          With(UsersOwn, [](auto& F) { F.Owner = ELEVATING_ADMIN, F.Entries = {Allow(ELEVATING_ADMIN, FULL)}; })},
         L""},
        {"a folder any user made at the top of the drive",
         {Root(), UsersOwn},
         L"\"C:\\X\" belongs to an account that is not an administrator."},
        {"an administrators' folder that users may modify",
         {Root(), With(WindowsFolder(), [](auto& F) { F.Entries.push_back(Allow(USERS, MODIFY)); })},
         L"\"C:\\Windows\"" + RenamedBy},
        {"users may delete what is inside",
         {Root(), With(WindowsFolder(), [](auto& F) { F.Entries.push_back(Allow(USERS, 0x40)); })},
         L"\"C:\\Windows\"" + RenamedBy},
        {"users may change the access list",
         {With(Root(), [](auto& F) { F.Entries.push_back(Allow(AUTHENTICATED, 0x40000)); })},
         L"\"C:\\\"" + RenamedBy},
        {"a denying entry takes nothing away",
         {With(Root(),
               [](auto& F) {
                   // The first false makes this a denying entry. Reading its mask without looking
                   // at that flag would take it for full rights given to users and refuse the
                   // drive's root.
                   F.Entries.push_back({USERS, FULL, false, false});
               })},
         L""},
        {"no access list at all",
         {Root(), With(WindowsFolder(), [](auto& F) { F.HasAccessList = false; })},
         L"\"C:\\Windows\" has no access list: every account may change it."},
        {"a junction on the way",
         {Root(), With(WindowsFolder(), [](auto& F) { F.IsLink = true; })},
         L"\"C:\\Windows\" is a link to another place, which can be pointed elsewhere."},
        {"a drive's root that Wine maps to a folder elsewhere", {With(Root(), [](auto& F) { F.IsLink = true; })}, L""},
        {"rights that cannot be read",
         {Root(), With(WindowsTemp(), [](auto& F) { F.Readable = false; })},
         L"The access rights of \"C:\\Windows\\Temp\" could not be read."},
        {"nothing to check", {}, L"The selected folder is not on a drive that the installer can check."},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(UnsafeBecause(C.Chain, ADMIN), C.Problem) << C.Name;
    // Letter case does not matter; the desktop user is a stranger to the elevated installer.
    EXPECT_TRUE(IsTrustedSid(L"s-1-5-32-544", TOwnAccount{}));
    // This identifier differs from the elevating administrator's only in its last part, 1001
    // against 500, so comparing just the shared beginning would wrongly trust it.
    EXPECT_FALSE(IsTrustedSid(DESKTOP_USER, ADMIN));
}

// An administrator who elevated through UAC runs everything else at that desktop unelevated, as
// the same account: what that account may change, programs without administrator rights may
// change too.
TEST(FolderSafety, TheOwnAccountOfAnAdministratorElevatedThroughUac)
{
    // SYSTEM owns the profile, so the account's own FULL entry is the one thing left to object to,
    // and the message must be the one about rights.
    const TFolderSecurity Profile = {L"C:\\Users\\admin",
                                     true,
                                     false,
                                     SYSTEM,
                                     true,
                                     {Allow(SYSTEM, FULL), Allow(ADMINS, FULL), Allow(ELEVATING_ADMIN, FULL)}};
    // The reverse of Profile: the entries name Administrators alone, so only the owner can cause
    // the refusal. An owner may change the access list even where no entry grants it.
    const TFolderSecurity OwnFolder = {L"C:\\Mine", true, false, ELEVATING_ADMIN, true, {Allow(ADMINS, FULL)}};
    // Fits after both "belongs to" and "given other rights by", and so carries no full stop of its
    // own.
    const std::wstring Own = L"the installer's own account, which also runs programs without administrator rights";
    struct TCase {
        const char* Name;
        std::vector<TFolderSecurity> Chain;
        std::wstring WithTwin; // empty: safe
    };
    const TCase Cases[] = {
        {"the default: the Windows folder's Temp", {Root(), WindowsFolder(), WindowsTemp()}, L""},
        {"a folder in the administrator's profile",
         {Root(), Profile},
         L"\"C:\\Users\\admin\" may be renamed, replaced or given other rights by " + Own + L"."},
        {"a folder the administrator's account owns", {Root(), OwnFolder}, L"\"C:\\Mine\" belongs to " + Own + L"."},
    };
    // Each chain is judged twice and only the account's second field differs. The plain account
    // must accept all three, which shows that the refusals come from the unelevated side and not
    // from the folders.
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(UnsafeBecause(C.Chain, ADMIN_WITH_TWIN), C.WithTwin);
        EXPECT_EQ(UnsafeBecause(C.Chain, ADMIN), L"") << "trusted where the account has no unelevated side";
    }
    // Only the account's personal identifier loses its trust. The Administrators group keeps it,
    // since the filtered half of a split token cannot use that group to gain access.
    EXPECT_FALSE(IsTrustedSid(ELEVATING_ADMIN, ADMIN_WITH_TWIN));
    EXPECT_TRUE(IsTrustedSid(ADMINS, ADMIN_WITH_TWIN));
}

// Whether programs with less than the installer's rights run as its account, from its token.
TEST(FolderSafety, AnUnelevatedTwinFromTheToken)
{
    // An integrity level below HIGH_INTEGRITY, as ordinary programs have.
    constexpr std::uint32_t MEDIUM = 0x2000;
    // The facts in order: runs as SYSTEM, the token is split, the other half could be read, that
    // half has Administrators, and its integrity level.
    struct TCase {
        const char* Name;
        TTokenFacts Facts;
        bool Twin;
    };
    // A split token counts as having a twin unless the other half was read and has both
    // Administrators and high integrity; one of the two is not enough. An unreadable half counts
    // as a twin, the cautious answer. SYSTEM and unsplit tokens give false although their level is
    // 0, so the level may only be weighed after those two facts.
    const TCase Cases[] = {
        {"SYSTEM (a deployment tool)", {true, false, false, false, 0}, false},
        {"a token that is not split (UAC off, the built-in Administrator)", {false, false, false, false, 0}, false},
        {"elevated through UAC: the other half filtered", {false, true, true, false, MEDIUM}, true},
        {"the other half without Administrators, at high integrity", {false, true, true, false, HIGH_INTEGRITY}, true},
        {"the other half with Administrators, at medium integrity", {false, true, true, true, MEDIUM}, true},
        {"the other half unreadable", {false, true, false, false, 0}, true},
        {"an other half as strong as this one (as Wine gives it)", {false, true, true, true, HIGH_INTEGRITY}, false},
        {"SYSTEM with a split token", {true, true, true, false, MEDIUM}, false},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(HasUnelevatedTwin(C.Facts), C.Twin) << C.Name;
}

// The lists made here are the chains that UnsafeBecause judges, root first.
TEST(FolderSafety, TheFoldersOnTheWay)
{
    struct TCase {
        std::wstring Folder;
        std::vector<std::wstring> Way;
    };
    // A closing backslash adds no further step, and a bare "D:" is taken as the drive's root.
    // Paths without a drive letter at the start give an empty list, which UnsafeBecause answers
    // with a refusal.
    const TCase Cases[] = {
        {L"C:\\Windows\\Temp", {L"C:\\", L"C:\\Windows", L"C:\\Windows\\Temp"}},
        {L"C:\\Windows\\Temp\\", {L"C:\\", L"C:\\Windows", L"C:\\Windows\\Temp"}},
        {L"D:\\", {L"D:\\"}},
        {L"D:", {L"D:\\"}},
        // A share is no way the installer judges: its server says what its rights are.
        {L"\\\\server\\share\\Corvel", {}},
        {L"\\\\server", {}},
        {L"\\\\?\\C:\\x", {}},
        {L"relative\\path", {}},
        {L"", {}},
    };
    // The label narrows the path character by character, which is enough for the plain ASCII paths
    // above.
    for (const auto& C : Cases)
        EXPECT_EQ(FoldersOnTheWay(C.Folder), C.Way) << std::string(C.Folder.begin(), C.Folder.end());
}

// The elevated programs' folders lie on this PC's own fixed drives: which rule a folder breaks,
// from its text and its drive's type, the drive asked about only for a path with a drive letter.
TEST(FolderSafety, OnlyThisPCsOwnFixedDrives)
{
    // Ends every refusal, after the sentence that names the folder and the broken rule.
    const std::wstring Own = L" The installer works only in folders on this PC's own fixed drives, such as C:\\.";
    struct TCase {
        const char* Name;
        std::wstring Folder;
        TDriveType Type;
        std::wstring Problem;
    };
    // The text is judged before the drive. Shares and device paths are given the type Fixed on
    // purpose, so a refusal can only come from how they are written. The long form with UNC must
    // be reported as a network path although it also starts like a device path, and this PC's own
    // share counts as a network path as well.
    const TCase Cases[] = {
        {"a fixed drive", L"C:\\Windows\\Temp", TDriveType::Fixed, L""},
        {"a fixed drive's root", L"D:\\", TDriveType::Fixed, L""},
        {"a RAM disk", L"R:\\Scratch", TDriveType::RamDisk, L""},
        {"a share", L"\\\\theirpc\\share\\x", TDriveType::Fixed,
         L"\"\\\\theirpc\\share\\x\" is on another computer (a network path)." + Own},
        {"a share, slashed", L"//theirpc/share", TDriveType::Fixed,
         L"\"//theirpc/share\" is on another computer (a network path)." + Own},
        {"a share in the long form", L"\\\\?\\UNC\\theirpc\\share", TDriveType::Fixed,
         L"\"\\\\?\\UNC\\theirpc\\share\" is on another computer (a network path)." + Own},
        {"this PC's own drive as a share", L"\\\\localhost\\C$\\Temp", TDriveType::Fixed,
         L"\"\\\\localhost\\C$\\Temp\" is on another computer (a network path)." + Own},
        {"a device path", L"\\\\.\\C:\\Temp", TDriveType::Fixed,
         L"\"\\\\.\\C:\\Temp\" is a device path (\\\\?\\ or \\\\.\\), not a folder on a drive." + Own},
        {"a long path", L"\\\\?\\C:\\Temp", TDriveType::Fixed,
         L"\"\\\\?\\C:\\Temp\" is a device path (\\\\?\\ or \\\\.\\), not a folder on a drive." + Own},
        {"a mapped network drive", L"Z:\\Corvel", TDriveType::Remote,
         L"\"Z:\\Corvel\" is on a network drive, which is another computer's." + Own},
        {"a USB stick", L"E:\\", TDriveType::Removable,
         L"\"E:\\\" is on a removable drive, which can be swapped while the installer works." + Own},
        {"a DVD", L"F:\\x", TDriveType::CdRom, L"\"F:\\x\" is on a CD or DVD drive." + Own},
        {"no such drive", L"K:\\x", TDriveType::NoRoot, L"\"K:\\x\" is on a drive that this PC does not have." + Own},
        {"a drive of no known kind", L"K:\\x", TDriveType::Unknown,
         L"\"K:\\x\" is on a drive whose kind Windows cannot tell." + Own},
        {"relative", L"work", TDriveType::Fixed, L"\"work\" is not a full path." + Own},
        {"drive-relative", L"C:work", TDriveType::Fixed, L"\"C:work\" is not a full path." + Own},
    };
    for (const auto& C : Cases) {
        // Made anew for each case, so that it holds the questions of one call only.
        std::vector<std::wstring> Asked;
        EXPECT_EQ(NotOnALocalDriveBecause(C.Folder,
                                          [&](const std::wstring& Root) {
                                              // Root is the lambda's parameter here and hides the
                                              // helper function of that name.
                                              Asked.push_back(Root);
                                              return C.Type;
                                          }),
                  C.Problem)
            << C.Name;
        // The length is tested first, so the later characters are only read where they exist.
        // "C:work" has a w in third place and counts as not lettered, so no drive may be asked
        // about.
        const bool Lettered = C.Folder.size() >= 3 && C.Folder[1] == L':' && C.Folder[2] == L'\\';
        // Comparing the whole list also catches a second question about the same drive. For
        // "R:\Scratch" it must hold just "R:\", not the folder.
        EXPECT_EQ(Asked,
                  Lettered ? std::vector<std::wstring>{C.Folder.substr(0, 2) + L"\\"} : std::vector<std::wstring>{})
            << C.Name << ": only a drive's root is asked about";
    }
    // What a person may type: a whole path, never one taken from the current folder or drive.
    for (const wchar_t* Full : {L"C:\\x", L"c:/x", L"\\\\server\\share", L"D:\\"})
        EXPECT_TRUE(IsFullPathText(Full)) << std::string(Full, Full + std::wcslen(Full));
    // "C:x" and "C:" depend on the current folder of that drive, and "\x" on the current drive.
    // This is stricter than FoldersOnTheWay, which reads a bare "D:" as the root. A share does
    // pass here, since this check is about a complete path and not about where it leads.
    for (const wchar_t* Relative : {L"x", L"C:x", L"C:", L"\\x", L"", L"..\\x"})
        EXPECT_FALSE(IsFullPathText(Relative)) << std::string(Relative, Relative + std::wcslen(Relative));
}

// What the next run removes of the folders beside its own: only an earlier run's working folder
// that nobody else could have changed, no running program uses and --debug did not keep.
TEST(LeftoverFolders, OnlyAnEarlierRunsOwnFolderIsRemoved)
{
    // The prefix and sixteen lower-case hex digits. The cases below show that capital digits or
    // fewer of them make it another name, which is left alone.
    const std::wstring Name = L"CorvelInstaller-0123456789abcdef";
    // As a run makes it: owned by Administrators, read by the elevating account.
    const TFolderSecurity Own{L"C:\\Windows\\Temp\\" + Name,
                              true,
                              false,
                              ADMINS,
                              true,
                              {Allow(ADMINS, FULL), Allow(SYSTEM, FULL), Allow(ELEVATING_ADMIN, READ_EXECUTE)}};
    // Starts from a candidate that would be removed: a folder, not in use and not kept. Each case
    // then spoils one fact, so a refusal has one possible cause.
    auto With = [&](auto Change) {
        TLeftoverCandidate C{Name, true, false, false, Own};
        Change(C);
        return C;
    };
    struct TCase {
        const char* Name;
        TLeftoverCandidate Candidate;
        bool Removed;
    };
    // Stricter than the check of the folders on the way. ADD_FILE for users is accepted in
    // Windows' Temp but not here, and an inherit-only entry counts too, because files already
    // inside may have received those rights. Reading alone does no harm to the contents and does
    // not stop the removal.
    const TCase Cases[] = {
        {"an earlier run's folder", With([](auto&) {}), true},
        {"owned by this account (Wine reports every owner so)",
         With([](auto& C) { C.Security.Owner = ELEVATING_ADMIN; }), true},
        {"another name", With([](auto& C) { C.Name = L"CorvelInstaller-0123456789ABCDEF"; }), false},
        {"a shorter name", With([](auto& C) { C.Name = L"CorvelInstaller-0123"; }), false},
        {"a link", With([](auto& C) { C.Security.IsLink = true; }), false},
        {"a file", With([](auto& C) { C.IsFolder = false; }), false},
        {"a running program's", With([](auto& C) { C.InUse = true; }), false},
        {"kept by --debug", With([](auto& C) { C.KeptForDebug = true; }), false},
        {"owned by a user", With([](auto& C) { C.Security.Owner = DESKTOP_USER; }), false},
        {"rights unreadable", With([](auto& C) { C.Security.Readable = false; }), false},
        {"users may add files", With([](auto& C) { C.Security.Entries.push_back(Allow(USERS, ADD_FILE)); }), false},
        {"users may add to what is made inside",
         With([](auto& C) { C.Security.Entries.push_back(Allow(AUTHENTICATED, MODIFY, true)); }), false},
        {"users may read", With([](auto& C) { C.Security.Entries.push_back(Allow(USERS, READ_EXECUTE)); }), true},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // An empty reason means the folder may be removed. On a mismatch the reason itself is
        // printed, as UTF-8 because the test's output is narrow text.
        EXPECT_EQ(WhyLeftAlone(C.Candidate, ADMIN).empty(), C.Removed)
            << CorvelUtils::WideToUtf8(WhyLeftAlone(C.Candidate, ADMIN));
    }
    // An administrator elevated through UAC: a run's own folder still goes, one the account owns
    // (or may write to) stays, as its unelevated side could have put anything there.
    EXPECT_EQ(WhyLeftAlone(With([](auto&) {}), ADMIN_WITH_TWIN), L"");
    // The same owner is accepted in the cases above for the account without an unelevated side.
    EXPECT_NE(WhyLeftAlone(With([](auto& C) { C.Security.Owner = ELEVATING_ADMIN; }), ADMIN_WITH_TWIN), L"");
    // Administrators still own this one, so the single right to add files must be enough to keep
    // it.
    EXPECT_NE(WhyLeftAlone(With([](auto& C) { C.Security.Entries.push_back(Allow(ELEVATING_ADMIN, ADD_FILE)); }),
                           ADMIN_WITH_TWIN),
              L"");
}

// Anybody may make folders of a run's name beside the working folder, as many as they like: a
// run looks at a bounded number of them, never at its own or at other names.
TEST(LeftoverFolders, ARunLooksAtABoundedNumberOfCandidates)
{
    // Makes a valid run's name from a number: sixteen digits padded with zeros, and a seventeenth
    // place in the buffer for the closing null. Named(10) ends in "000a", in lower case as the
    // name rule wants.
    const auto Named = [](int I) {
        wchar_t Hex[17];
        std::swprintf(Hex, 17, L"%016x", I);
        return L"CorvelInstaller-" + std::wstring(Hex);
    };
    // The run's own name and two foreign ones come first, so a version that counted them towards
    // the limit would stop too early. With the seventy below, 73 names are listed and 70 are
    // candidates.
    std::vector<std::wstring> Listed{L"CorvelInstaller-NotARunsName", Named(0), L"other"};
    for (int I = 1; I <= 70; ++I)
        Listed.push_back(Named(I));
    const TLeftoverChoice Choice = ChooseLeftovers(Listed, Named(0));
    // An assertion that ends the test, because front and back on an empty list would be undefined
    // behaviour.
    ASSERT_EQ(Choice.Looked.size(), LEFTOVER_LOOKS);
    EXPECT_EQ(Choice.Looked.front(), Named(1)) << "the run's own folder and other names are passed over";
    // Candidates are taken in the order listed: 1 to 64 fill the limit.
    EXPECT_EQ(Choice.Looked.back(), Named(64));
    // Candidates 65 to 70. The run's own folder and the two other names are not counted, or this
    // would be 9.
    EXPECT_EQ(Choice.PassedOver, 6u);
    // Below the limit nothing is left over, and the run's own name need not be in the list.
    const TLeftoverChoice Few = ChooseLeftovers({Named(1), Named(2)}, Named(0));
    EXPECT_EQ(Few.Looked, (std::vector<std::wstring>{Named(1), Named(2)}));
    EXPECT_EQ(Few.PassedOver, 0u);
}

// An existing file given with /log is taken over only when it is the administrators' own: a file
// another account made first (in Windows' Temp, below ProgramData) could be read or changed by it.
TEST(LogFileSafety, AnExistingLogFileIsTheAdministratorsOwnOrRefused)
{
    // A file described with the folder record. Users may read it, which must not count as being
    // able to change it.
    const TFolderSecurity Made{L"C:\\Logs\\corvel.log",
                               true,
                               false,
                               ADMINS,
                               true,
                               {Allow(ADMINS, FULL), Allow(SYSTEM, FULL), Allow(USERS, READ_EXECUTE)}};
    auto With = [&](auto Change) {
        TFolderSecurity F = Made;
        Change(F);
        return F;
    };
    struct TCase {
        const char* Name;
        TFolderSecurity File;
        std::wstring Problem;
    };
    const std::wstring Named = L"\"C:\\Logs\\corvel.log\"";
    // Unlike a folder on the way, a file may not be appended to by others, as that already changes
    // its content; this has its own wording. MODIFY includes the APPEND bit as well, yet the
    // message about renaming and replacing is expected, so the graver finding is reported first.
    const TCase Cases[] = {
        {"the administrators' own, read by users", Made, L""},
        {"owned by another account", With([](auto& F) { F.Owner = DESKTOP_USER; }),
         Named + L" belongs to an account that is not an administrator."},
        {"users may write to it", With([](auto& F) { F.Entries.push_back(Allow(USERS, MODIFY)); }),
         Named + L" may be renamed, replaced or given other rights by accounts that are not administrators."},
        {"users may append to it", With([](auto& F) { F.Entries.push_back(Allow(AUTHENTICATED, APPEND)); }),
         Named + L" may be written to by accounts that are not administrators."},
        {"no access list", With([](auto& F) { F.HasAccessList = false; }),
         Named + L" has no access list: every account may change it."},
        {"rights unreadable", With([](auto& F) { F.Readable = false; }),
         L"The access rights of " + Named + L" could not be read."},
        {"a denying entry takes nothing away", With([](auto& F) {
             F.Entries.push_back({USERS, FULL, false, false});
         }),
         L""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(OthersMayChange(C.File, ADMIN), C.Problem) << C.Name;
    // Only the owner changes and the entries stay harmless, so ownership alone must lead to the
    // refusal.
    EXPECT_EQ(OthersMayChange(With([](auto& F) { F.Owner = ELEVATING_ADMIN; }), ADMIN_WITH_TWIN),
              Named +
                  L" belongs to the installer's own account, which also runs programs without administrator rights.");
}

// Corvel's machine-wide keys (the store's record, the installed-apps entry) count as Corvel's own
// only when no account but the administrators' may change them or what is made below them.
TEST(KeySafety, OnlyAdministratorsMayChangeCorvelsKeys)
{
    // Registry rights give the low bits their own meaning, so the file masks above do not fit.
    // KEY_READ does not contain SET_VALUE: its low byte is 0x19, without the bit 0x2. KEY_ALL does
    // contain it.
    constexpr std::uint32_t KEY_ALL = 0xF003F, KEY_READ = 0x20019, SET_VALUE = 0x2, GENERIC_READ = 0x80000000;
    // The key again uses the folder record, with its registry path as the name.
    const TFolderSecurity Made{L"HKLM\\SOFTWARE\\Corvel",
                               true,
                               false,
                               ADMINS,
                               true,
                               {Allow(ADMINS, KEY_ALL), Allow(SYSTEM, KEY_ALL), Allow(USERS, KEY_READ)}};
    auto With = [&](auto Change) {
        TFolderSecurity K = Made;
        Change(K);
        return K;
    };
    struct TCase {
        const char* Name;
        TFolderSecurity Key;
        bool Safe;
    };
    // Inherit-only entries count here as they do for left-over folders: rights to change what is
    // made below this key are refused even though the key itself is out of reach.
    const TCase Cases[] = {
        {"as the installer makes it", Made, true},
        {"as Wine reports every key", With([](auto& K) {
             // Replaces the whole list instead of adding to it. The users' entry is inherit-only
             // and grants reading, so it must not be mistaken for a right to change keys made
             // below.
             K.Entries = {Allow(USERS, GENERIC_READ, true), Allow(ADMINS, KEY_ALL)};
         }),
         true},
        {"users may set values", With([](auto& K) { K.Entries.push_back(Allow(USERS, SET_VALUE)); }), false},
        {"everyone may do anything", With([](auto& K) { K.Entries.push_back(Allow(L"S-1-1-0", KEY_ALL)); }), false},
        {"users may change keys made below it",
         With([](auto& K) { K.Entries.push_back(Allow(AUTHENTICATED, KEY_ALL, true)); }), false},
        {"a user's denying entry takes nothing away", With([](auto& K) {
             // The mask holds every right, so only the false after it keeps this entry from
             // counting against the key.
             K.Entries.push_back({DESKTOP_USER, KEY_ALL, false, false});
         }),
         true},
        {"owned by a user", With([](auto& K) { K.Owner = DESKTOP_USER; }), false},
        {"no access list", With([](auto& K) { K.HasAccessList = false; }), false},
        {"rights unreadable", With([](auto& K) { K.Readable = false; }), false},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        // The reason is a bare clause without the key's name or a full stop, unlike the sentences
        // returned for folders and files.
        EXPECT_EQ(KeyUnsafeBecause(C.Key, ADMIN).empty(), C.Safe)
            << CorvelUtils::WideToUtf8(KeyUnsafeBecause(C.Key, ADMIN));
    }
    // An unelevated side does not by itself spoil a key: Administrators own this one and no entry
    // names the account.
    EXPECT_EQ(KeyUnsafeBecause(Made, ADMIN_WITH_TWIN), L"");
    EXPECT_EQ(KeyUnsafeBecause(With([](auto& K) { K.Owner = ELEVATING_ADMIN; }), ADMIN_WITH_TWIN),
              L"it belongs to the installer's own account, which also runs programs without administrator rights");
    // SET_VALUE alone is enough, and with the owner unchanged the clause speaks of changing the
    // key and not of owning it.
    EXPECT_EQ(KeyUnsafeBecause(With([](auto& K) { K.Entries.push_back(Allow(ELEVATING_ADMIN, SET_VALUE)); }),
                               ADMIN_WITH_TWIN),
              L"the installer's own account, which also runs programs without administrator rights may change it");
}
