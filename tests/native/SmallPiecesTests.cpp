/*
 * Checks the small helpers for paths, text, command lines and VirtualBox's output and settings,
 * mostly as tables of inputs and expected results run through one loop. Nearly all the helpers are
 * plain functions whose rows do not depend on each other. The byte stream and the import progress
 * keep a position or a state between calls, so the order of their steps matters. The import check
 * differs again: it starts a shell script from the source tree, and so needs bash and the
 * CORVEL_SOURCE_DIR the build defines. The loops print the row's input or name on a failure, as a
 * line number alone would not tell the rows apart.
 */
#include "CorvelErrors.h"
#include "CorvelStream.h"
#include "DiskRoot.h"
#include "ImportProgress.h"
#include "MachineList.h"
#include "PathText.h"
#include "SystemTool.h"
#include "TextConv.h"
#include "VBoxManageCommands.h"
#include "VirtualBoxSettings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

using namespace CorvelUtils;

TEST(DiskRootOf, Table)
{
    struct TCase {
        std::wstring Fn;
        std::optional<std::wstring> Root;
    };
    // A drive letter comes back in upper case with a backslash, whatever follows the colon:
    // "q:relative" gives "Q:\". A path without a drive, even an empty one, gives "\", the root of
    // the current drive. A share has no disk root, which is nullopt and not an empty text.
    const TCase Cases[] = {
        {L"c:\\users\\x", L"C:\\"},
        {L"C:\\users\\x", L"C:\\"},
        {L"d:", L"D:\\"},
        {L"q:relative", L"Q:\\"},
        {L"\\\\server\\share", std::nullopt},
        {L"//server/share", std::nullopt},
        {L"relative\\path", L"\\"},
        {L"\\rooted", L"\\"},
        {L"x", L"\\"},
        {L"", L"\\"},
    };
    // The message narrows the characters one by one, which is enough as long as the rows stay
    // within ASCII.
    for (const auto& C : Cases)
        EXPECT_EQ(DiskRootOf(C.Fn), C.Root) << std::string(C.Fn.begin(), C.Fn.end());
}

// What the launcher starts for a command line: a bare system tool from the system folder, a
// program named by its quoted full path as exactly that file, anything else as Windows finds it.
TEST(ChildProgram, SystemToolsAndQuotedFullPaths)
{
    struct TCase {
        std::wstring CommandLine;
        std::optional<std::wstring> Tool; // from the system folder
        std::wstring Program;             // started as exactly this file
    };
    // A tool is matched by its whole bare name, in any case, quoted or not, with .exe added when
    // left out: "CMD" gives "cmd.exe", "cmdx" nothing. A folder in front, even ".\", rules it out.
    // An exact program needs quotes that close, a blank or the end after them, and a full path;
    // "C:vcredist.exe" depends on the drive's current folder and is refused. Rows with neither
    // result are left to Windows' own search.
    const TCase Cases[] = {
        {L"cmd.exe /c \"\"C:\\w\\vcredist.exe\" /install\"", L"cmd.exe", L""},
        {L"CMD /c echo", L"cmd.exe", L""},
        {L"msiexec /i \"C:\\w\\CorvelStarter.msi\"", L"msiexec.exe", L""},
        {L"where /r C:\\ VBoxManage.exe", L"where.exe", L""},
        {L"\"where.exe\" /r C:\\ x", L"where.exe", L""},
        {L"  cmd.exe /c x", L"cmd.exe", L""},
        {L"C:\\tools\\cmd.exe /c x", std::nullopt, L""},
        {L".\\cmd.exe /c x", std::nullopt, L""},
        {L"\"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe\" list vms", std::nullopt,
         L"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe"},
        {L"\"C:\\w\\vcredist.exe\" /install /quiet", std::nullopt, L"C:\\w\\vcredist.exe"},
        {L"\"C:\\Program Files\\x.exe\"", std::nullopt, L"C:\\Program Files\\x.exe"},
        {L"\"\\\\server\\share\\x.exe\" /a", std::nullopt, L"\\\\server\\share\\x.exe"},
        {L"\"vcredist.exe\" /install", std::nullopt, L""},
        {L"\"C:vcredist.exe\" /install", std::nullopt, L""},
        {L"C:\\w\\vcredist.exe /install", std::nullopt, L""},
        {L"\"C:\\w\\a.exe\"b /x", std::nullopt, L""},
        {L"\"C:\\w\\unclosed.exe", std::nullopt, L""},
        {L"cmdx /c", std::nullopt, L""},
        {L"", std::nullopt, L""},
    };
    for (const auto& C : Cases) {
        // Both functions run on every row, and no row gives a result from both, so a caller may
        // ask them in either order.
        EXPECT_EQ(SystemToolFileName(C.CommandLine), C.Tool) << WideToUtf8(C.CommandLine);
        EXPECT_EQ(QuotedFullPathAtStart(C.CommandLine), C.Program) << WideToUtf8(C.CommandLine);
    }
}

// Every VBoxManage command line the programs run, as VirtualBox takes it: the program quoted (its
// folder has spaces), the machine names bare.
TEST(VBoxManageCommands, AsVirtualBoxTakesThem)
{
    using namespace CorvelUtils;
    const std::wstring VB = L"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe";
    const std::wstring Q = L"\"" + VB + L"\"";
    // The import accepts the licence once for each of the appliance's two machines, numbered from
    // 0. Machine names stand without quotes, which holds only while they contain no spaces.
    // StartVmArguments gives just the part after the program, so VBoxManageCommand has to put the
    // quoted path in front.
    const std::pair<std::wstring, std::wstring> Cases[] = {
        {ListVmsCommand(VB), Q + L" list vms"},
        {RunningVmsCommand(VB), Q + L" list runningvms"},
        {VersionCommand(VB), Q + L" --version"},
        {ImportCommand(VB, L"C:\\W\\corvel.ova"),
         Q + L" import \"C:\\W\\corvel.ova\" --vsys 0 --eula accept --vsys 1 --eula accept"},
        {PowerOffCommand(VB, L"Corvel-Gateway-Xfce"), Q + L" controlvm Corvel-Gateway-Xfce poweroff"},
        {DeleteMachineCommand(VB, L"Corvel-Gateway-Xfce"), Q + L" unregistervm Corvel-Gateway-Xfce --delete"},
        {VBoxManageCommand(VB, StartVmArguments(L"Corvel-Workstation-Xfce")), Q + L" startvm Corvel-Workstation-Xfce"},
    };
    for (const auto& [Built, Expected] : Cases)
        EXPECT_EQ(Built, Expected);
}

TEST(TextConv, RoundTripsAndReplacesBrokenInput)
{
    // The samples cover UTF-8 sequences of one to four bytes; the last is beyond U+FFFF and takes
    // two units where wchar_t has 16 bits. The literal is split before the "e" because a hex
    // escape takes in all the hex digits that follow, and "\x9Fe" would be read as one number.
    const std::string Samples[] = {"", "plain",
                                   "Gr\xC3\xBC\xC3\x9F"
                                   "e",
                                   "\xE2\x82\xAC 5", "\xF0\x9F\x98\x80"};
    for (const auto& S : Samples)
        EXPECT_EQ(WideToUtf8(Utf8ToWide(S)), S);
    // The first two of the euro sign's three bytes: a sequence cut short becomes one replacement
    // character, not one for each byte.
    EXPECT_EQ(Utf8ToWide("\xE2\x82"), std::wstring(1, wchar_t(0xFFFD)));
    // A byte that can never occur in UTF-8 is replaced on its own, and the letters on both sides
    // of it survive.
    EXPECT_EQ(Utf8ToWide("a\xFF"
                         "b"),
              (std::wstring{L'a', wchar_t(0xFFFD), L'b'}));
}

TEST(TextConv, DecimalText)
{
    struct TCase {
        long long N;
        int Width;
        std::wstring Text;
    };
    // Width is the least number of digits, without the sign: -5 at width 3 is "-005", and 12345 at
    // width 2 is not cut. LLONG_MIN has its own row because its positive counterpart does not fit
    // in a long long, so negating it first would overflow.
    const TCase Cases[] = {
        {0, 1, L"0"},
        {7, 2, L"07"},
        {2026, 4, L"2026"},
        {12345, 2, L"12345"},
        {-5, 1, L"-5"},
        {-5, 3, L"-005"},
        {6000000000LL, 1, L"6000000000"},
        {LLONG_MIN, 1, L"-9223372036854775808"},
        {LLONG_MAX, 1, L"9223372036854775807"},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(CorvelUtils::DecimalText(C.N, C.Width), C.Text) << C.N;
}

TEST(TBytesStream, ReadsSeeksAndRefusesOutOfRange)
{
    const char Data[] = "0123456789";
    // The array holds eleven characters with its closing zero; passing 10 keeps that zero out of
    // the stream.
    TBytesStream S(Data, 10);
    char B[4] = {};
    S.Seek(8);
    // From position 8 of 10 there are two bytes left, so asking for four gives 2 and not an error;
    // at the end Read gives 0.
    EXPECT_EQ(S.Read(B, 4), 2u);
    EXPECT_EQ(std::string(B, 2), "89");
    EXPECT_EQ(S.Read(B, 4), 0u);
    EXPECT_THROW(S.Seek(11), EStreamError);
    EXPECT_THROW(S.Seek(-1), EStreamError);
    S.Seek(8);
    // ReadBuffer is all or nothing: the same two remaining bytes that Read hands over as a short
    // count make it throw.
    EXPECT_THROW(S.ReadBuffer(B, 4), EStreamError);
}

TEST(PathText, TrailingDelimiters)
{
    struct TCase {
        std::wstring Path, Included, Excluded;
    };
    // A drive's root keeps its backslash, since "C:" alone means the current folder on that drive.
    // An empty path stays empty in both directions, as a lone backslash would turn it into a root.
    // Either slash counts as a delimiter: adding leaves an ending that has one as it is, removing
    // takes off the whole run.
    const TCase Cases[] = {
        {L"", L"", L""},
        {L"C:\\", L"C:\\", L"C:\\"},
        {L"C:\\Users", L"C:\\Users\\", L"C:\\Users"},
        {L"C:\\Users\\", L"C:\\Users\\", L"C:\\Users"},
        {L"C:\\Users\\\\/", L"C:\\Users\\\\/", L"C:\\Users"},
        {L"D:/picked/", L"D:/picked/", L"D:/picked"},
        {L"\\\\server\\share\\", L"\\\\server\\share\\", L"\\\\server\\share"},
    };
    for (const auto& C : Cases) {
        EXPECT_EQ(IncludeTrailingPathDelimiter(C.Path), C.Included) << WideToUtf8(C.Path);
        EXPECT_EQ(ExcludeTrailingPathDelimiter(C.Path), C.Excluded) << WideToUtf8(C.Path);
    }
}

TEST(PathText, NetworkPaths)
{
    // Two leading backslashes are not enough to tell: "\\?\" and "\\.\" also stand before local
    // drives. After "\\?\" the word UNC makes it a share, in any case and with either slash, but
    // it must be the whole name, so "UNCLE" does not count.
    const std::pair<std::wstring, bool> Cases[] = {
        {L"\\\\host\\share\\VMs", true},
        {L"//host/share", true},
        {L"\\\\?\\UNC\\host\\share", true},
        {L"\\\\?\\unc/host/share", true},
        {L"\\\\?\\C:\\Users\\u\\VirtualBox VMs", false},
        {L"\\\\.\\C:\\VMs", false},
        {L"\\\\?\\UNCLE\\x", false},
        {L"C:\\Users\\u\\VirtualBox VMs", false},
        {L"\\Users\\u", false},
        {L"", false},
    };
    for (const auto& [Path, Network] : Cases)
        EXPECT_EQ(IsNetworkPath(Path), Network) << WideToUtf8(Path);
}

TEST(PathText, AbsolutePaths)
{
    // Absolute means that no current folder or drive plays a part. "C:x.exe" depends on the folder
    // of drive C and "\x.exe" on the current drive, so both fail; a drive must also be a letter,
    // which "1:" is not.
    const std::pair<std::wstring, bool> Cases[] = {
        {L"C:\\Program Files\\x.exe", true},
        {L"d:/x.exe", true},
        {L"\\\\host\\share\\x.exe", true},
        {L"\\\\?\\C:\\x.exe", true},
        {L"C:x.exe", false},
        {L"x.exe", false},
        {L"..\\x.exe", false},
        {L"\\x.exe", false},
        {L"1:\\x.exe", false},
        {L"", false},
    };
    for (const auto& [Path, Absolute] : Cases)
        EXPECT_EQ(IsAbsolutePath(Path), Absolute) << WideToUtf8(Path);
}

TEST(TextPieces, SplitText)
{
    struct TCase {
        std::wstring Text;
        wchar_t Delimiter;
        std::vector<std::wstring> Pieces;
    };
    // There is always one piece more than there are delimiters, so the result is never an empty
    // vector: "" gives one empty piece and ";a;" gives three. Splitting at the line feed leaves
    // the carriage return on the piece, for the caller to deal with.
    const TCase Cases[] = {
        {L"", L';', {L""}},
        {L"a", L';', {L"a"}},
        {L"a;b", L';', {L"a", L"b"}},
        {L"a;;b", L';', {L"a", L"", L"b"}},
        {L";a;", L';', {L"", L"a", L""}},
        {L"line 1\r\nline 2\n", L'\n', {L"line 1\r", L"line 2", L""}},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(CorvelUtils::SplitText(C.Text, C.Delimiter), C.Pieces) << CorvelUtils::WideToUtf8(C.Text);
}

TEST(TextPieces, WithCrLfAndMilliseconds)
{
    // A line feed that already follows a carriage return is left as it is, so text with mixed line
    // ends does not get a second one.
    EXPECT_EQ(CorvelUtils::WithCrLf(L"a\nb\r\nc\n"), L"a\r\nb\r\nc\r\n");
    EXPECT_EQ(CorvelUtils::WithCrLf(L"\n"), L"\r\n");
    EXPECT_EQ(CorvelUtils::WithCrLf(L""), L"");

    struct TCase {
        std::wstring Text;
        std::optional<unsigned> Value;
    };
    // The limit itself is still allowed: 2000 passes, 2001 does not. The whole text must be
    // digits, so a sign, a unit or a leading blank refuses it, and so does a number too large for
    // 32 bits.
    const TCase Cases[] = {{L"0", 0u},
                           {L"2000", 2000u},
                           {L"2001", std::nullopt},
                           {L"", std::nullopt},
                           {L"-1", std::nullopt},
                           {L"10ms", std::nullopt},
                           {L" 5", std::nullopt},
                           {L"99999999999", std::nullopt}};
    for (const auto& C : Cases)
        EXPECT_EQ(CorvelUtils::ParseMilliseconds(C.Text, 2000), C.Value) << CorvelUtils::WideToUtf8(C.Text);
}

// The build's check of the installer's import table: only KnownDLLs pass, in any letter case.
TEST(ImportCheck, OnlyKnownDllsPass)
{
    struct TCase {
        const char* Names;
        bool Passes;
    };
    // One name off the list is enough to fail the whole row, as with msi.dll beside kernel32.dll.
    const TCase Cases[] = {
        {"KERNEL32.dll USER32.dll ADVAPI32.dll SHELL32.dll ole32.dll OLEAUT32.dll msvcrt.dll", true},
        {"kernel32.dll msi.dll", false},
        {"bcrypt.dll", false},
        {"COMCTL32.dll", false},
        {"version.dll", false},
        {"gdi32.DLL shlwapi.dll", true},
    };
    for (const auto& C : Cases) {
        // The names are left unquoted so that the shell splits them into separate arguments, while
        // the script's path is quoted because the source folder may contain spaces.
        const std::string Command = std::string("bash '") + CORVEL_SOURCE_DIR +
                                    "/tools/release/check-imports.sh' --names " + C.Names + " 2>/dev/null";
        // Any exit status but 0 counts as refused, including the one for a script that cannot be
        // started; the rows expected to pass are what would reveal that.
        EXPECT_EQ(std::system(Command.c_str()) == 0, C.Passes) << C.Names;
    }
}

// VBoxManage's progress arrives in whatever pieces the pipe delivers, in two counts.
TEST(ImportProgress, PiecesAsAPipeDeliversThem)
{
    struct TCase {
        const char* Name;
        std::vector<std::string> Pieces;
        // Stays at -1 until a number has arrived together with its percent sign.
        std::vector<int> After; // the percentage after each piece
    };
    // Reading the appliance counts for the first tenth of the whole, the import for the rest.
    const TCase Cases[] = {
        {"one tenth at a time", {"0%...", "10%...", "20%..."}, {0, 1, 2}},
        {"split inside a number", {"0%...1", "0%...2", "0"}, {0, 1, 1}},
        {"split before the sign", {"50", "%"}, {-1, 5}},
        {"several in one read", {"0%...10%...20%...30%...", "100%\r\n"}, {3, 10}},
        {"reading, then the import",
         {"0%...50%...100%\r\nInterpreting x.ova...\r\n", "0%...", "50%...", "100%"},
         {10, 10, 55, 100}},
        {"an error after 60% of the import",
         {"0%...100%\r\n0%...10%...20%...30%...40%...50%...60%...",
          "\r\nVBoxManage: error: VERR_DISK_FULL (code 112%)\r\n"},
         {64, 64}},
        {"other text and numbers", {"Progress state: VBOX_E_FILE_ERROR 1234% 7 files"}, {-1}},
    };
    // While the appliance is read, 50% counts as 5. The import then runs from 10 to 100, so its
    // 50% is 10 + 45 = 55 and its 60% is 64. The second "0%" leaves the total at 10 instead of
    // sending it back to 0. Numbers above 100, such as the 112% in an error text, change nothing.
    for (const auto& C : Cases) {
        // A fresh object for each row, kept for all of its pieces: it has to remember a number cut
        // in two, such as "1" and then "0%", and which of the two counts is running.
        CorvelUtils::TImportProgress P;
        std::vector<int> Seen;
        for (const auto& Piece : C.Pieces) {
            P.Feed(Piece);
            Seen.push_back(P.Percent());
        }
        EXPECT_EQ(Seen, C.After) << C.Name;
    }
}

// The machines a list names, as the update of VirtualBox names those that run.
TEST(MachineList, TheNamesAListGives)
{
    // The input is a logged run with its command line and its frame around the output. The command
    // line holds a quoted text too, the program's path, which must not come back as a machine.
    EXPECT_EQ(CorvelUtils::ListedMachines(L"Execute: \"C:\\VBoxManage.exe\" list runningvms\n>>>>\n\"Old Windows\" "
                                          L"{1}\r\n\"Zoë's VM\" {2}\r\n<<<<"),
              (std::vector<std::wstring>{L"Old Windows", L"Zoë's VM"}));
    EXPECT_TRUE(CorvelUtils::ListedMachines(L"").empty());
    // A name whose quote never closes is dropped, not taken up to the end of the line.
    EXPECT_TRUE(CorvelUtils::ListedMachines(L"\"unclosed {1}\n").empty());
}

// The machine folder from VirtualBox's own settings, never from VBoxManage's translated labels.
TEST(VirtualBoxSettings, TheMachineFolderFromVirtualBoxXml)
{
    using CorvelUtils::MachineFolderFromSettings;
    using CorvelUtils::TSettingsRead;
    using TState = TSettingsRead::TState;
    const std::wstring Profile = L"C:\\Users\\Zoë Müller";
    // Puts the given element into an otherwise complete settings file, so that a row shows just
    // the part it is about.
    const auto Xml = [](const std::string& SystemProperties) {
        return TSettingsRead{TState::Read, "<?xml version=\"1.0\"?>\n<VirtualBox xmlns=\"http://www.virtualbox.org/\" "
                                           "version=\"1.12-windows\">\n  <Global>\n    <MachineRegistry/>\n    " +
                                               SystemProperties + "\n  </Global>\n</VirtualBox>\n"};
    };
    struct TCase {
        const char* Name;
        TSettingsRead Settings;
        std::wstring Folder;
    };
    // A missing file means that VirtualBox's default folder holds, but an unreadable one might
    // name another folder, so the result is empty instead of a guess. The escaped row mixes raw
    // UTF-8, a named entity and character numbers in hex and decimal (26800 is 0x68B0), and loses
    // its last backslash. The element's name must match as a whole, and a folder that is no full
    // path is ignored in favour of the default.
    const TCase Cases[] = {
        {"named", Xml(R"(<SystemProperties defaultMachineFolder="D:\VMs" defaultHardDiskFormat="VDI"/>)"), L"D:\\VMs"},
        {"with spaces and letters beyond ASCII, escaped too",
         Xml("<SystemProperties defaultHardDiskFormat=\"VDI\" defaultMachineFolder=\"E:\\Zo\xC3\xAB's &amp; "
             "&#x6A5F;&#26800; VMs\\\"/>"),
         L"E:\\Zoë's & 機械 VMs"},
        {"on a share", Xml(R"(<SystemProperties defaultMachineFolder="\\host\share\VMs"/>)"), L"\\\\host\\share\\VMs"},
        {"no attribute: VirtualBox's default", Xml(R"(<SystemProperties defaultHardDiskFormat="VDI"/>)"),
         Profile + L"\\VirtualBox VMs"},
        {"no element", Xml(""), Profile + L"\\VirtualBox VMs"},
        {"another element's attribute of that name",
         Xml(R"(<SystemPropertiesX defaultMachineFolder="X:\no"/><SystemProperties/>)"), Profile + L"\\VirtualBox VMs"},
        {"not a whole path", Xml(R"(<SystemProperties defaultMachineFolder="VMs"/>)"), Profile + L"\\VirtualBox VMs"},
        {"no settings file yet", TSettingsRead{TState::Missing, ""}, Profile + L"\\VirtualBox VMs"},
        {"a settings file that cannot be read", TSettingsRead{TState::Unreadable, ""}, L""},
    };
    for (const auto& C : Cases)
        EXPECT_EQ(MachineFolderFromSettings(C.Settings, Profile), C.Folder) << C.Name;
    // Where the file is: VBOX_USER_HOME when it is set.
    EXPECT_EQ(CorvelUtils::VirtualBoxSettingsFile(L"", Profile), Profile + L"\\.VirtualBox\\VirtualBox.xml");
    // With the variable set, the file lies directly in that folder, without the .VirtualBox level
    // used under the profile, and a backslash at its end is not doubled.
    EXPECT_EQ(CorvelUtils::VirtualBoxSettingsFile(L"D:\\Box Home\\", Profile), L"D:\\Box Home\\VirtualBox.xml");
}
