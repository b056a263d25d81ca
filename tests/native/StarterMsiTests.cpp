// The starter's package, read back with msitools: what Windows Installer will do with it.
#include "ProductSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The package under test, which the tree that builds it names.
std::string Package()
{
    const char* Path = std::getenv("CORVEL_STARTER_MSI");
    // An unset variable gives a null pointer, which std::string must not be built from, so it
    // becomes an empty path.
    return Path ? Path : "";
}

// Returns what the command prints, with its error output dropped. A failure is not reported: it
// shows just as empty or shortened text, and callers must check for that.
std::string RunCommand(const std::string& Command)
{
    std::string Out;
    std::unique_ptr<FILE, int (*)(FILE*)> Pipe(popen((Command + " 2>/dev/null").c_str(), "r"), pclose);
    if (!Pipe)
        return Out;
    char Buffer[4096];
    while (std::size_t N = fread(Buffer, 1, sizeof Buffer, Pipe.get()))
        Out.append(Buffer, N);
    return Out;
}

// The rows of a table, without its three header lines, each as tab-separated fields.
std::vector<std::vector<std::string>> Rows(const std::string& Table)
{
    std::vector<std::vector<std::string>> Result;
    std::istringstream In(RunCommand("msiinfo export '" + Package() + "' " + Table));
    std::string Line;
    for (int I = 0; std::getline(In, Line); ++I) {
        if (I < 3)
            continue;
        // On lines that end in CRLF the last field would otherwise keep the carriage return, and
        // Property would return CorvelStarter with one at its end.
        if (!Line.empty() && Line.back() == '\r')
            Line.pop_back();
        std::vector<std::string> Fields;
        std::size_t Start = 0;
        // Two tabs in a row give an empty field between them. The tests pick columns by number,
        // and a skipped field would shift the rest.
        for (;;) {
            const auto Tab = Line.find('\t', Start);
            Fields.push_back(Line.substr(Start, Tab == std::string::npos ? std::string::npos : Tab - Start));
            if (Tab == std::string::npos)
                break;
            Start = Tab + 1;
        }
        Result.push_back(Fields);
    }
    return Result;
}

std::string Property(const std::string& Name)
{
    for (const auto& R : Rows("Property"))
        if (R.size() >= 2 && R[0] == Name)
            return R[1];
    return "<absent>";
}

// The result points into Table, so the caller must keep the table in a variable for as long as it
// uses the row. A null result means that no first column matched.
const std::vector<std::string>* Row(const std::vector<std::vector<std::string>>& Table, const std::string& Key)
{
    for (const auto& R : Table)
        if (!R.empty() && R[0] == Key)
            return &R;
    return nullptr;
}

} // namespace

TEST(StarterMsi, ProductAndMajorUpgrade)
{
    // A missing package gives no output, and stopping here names the cause instead of failing at
    // each property.
    ASSERT_FALSE(RunCommand("msiinfo tables '" + Package() + "'").empty()) << "no package at " << Package();
    EXPECT_EQ(Property("ProductName"), "CorvelStarter");
    EXPECT_EQ(Property("ProductVersion"), CORVEL_VERSION_TEXT);
    EXPECT_EQ(Property("ProductLanguage"), "1033");
    EXPECT_EQ(Property("Manufacturer"), "Corvel");
    EXPECT_EQ(Property("UpgradeCode"), CORVEL_STARTER_UPGRADE_CODE) << "the build's upgrade code";
    const auto Upgrade = Rows("Upgrade");
    ASSERT_EQ(Upgrade.size(), 1u);
    EXPECT_EQ(Upgrade[0][0], Property("UpgradeCode"));
    EXPECT_EQ(Upgrade[0][1], "0.0.1");
    EXPECT_EQ(Upgrade[0][2], CORVEL_VERSION_TEXT);
    // 0x300 joins the flags 0x100 for the lower and 0x200 for the upper bound; both must be set,
    // while other bits are free. With the upper bound included, a package of the same version is
    // found as well.
    EXPECT_EQ(std::stoi(Upgrade[0][4]) & 0x300, 0x300) << "both bounds inclusive";
    bool RemovesOld = false;
    // The Upgrade table only finds the packages to replace; this standard action is what removes
    // them.
    for (const auto& R : Rows("InstallExecuteSequence"))
        RemovesOld = RemovesOld || R[0] == "RemoveExistingProducts";
    EXPECT_TRUE(RemovesOld);
}

TEST(StarterMsi, OneFileTwoShortcutsOneKeyNothingElse)
{
    // The components' GUIDs are the build's: a package that changed them would leave the old
    // components behind on an upgrade.
    const auto Components = Rows("Component");
    ASSERT_EQ(Components.size(), 2u);
    for (const auto& C : Components) {
        ASSERT_GE(C.size(), 2u);
        EXPECT_EQ(C[1], C[0] == "StarterExe" ? CORVEL_STARTER_EXE_COMPONENT : CORVEL_STARTER_MENU_COMPONENT) << C[0];
    }

    const auto Files = Rows("File");
    ASSERT_EQ(Files.size(), 1u);
    // Searched for rather than compared, because the column can hold a short name before the long
    // one, joined by a bar.
    EXPECT_NE(Files[0][2].find("CorvelStarter.exe"), std::string::npos);

    const auto Dirs = Rows("Directory");
    const auto* Install = Row(Dirs, "INSTALLFOLDER");
    ASSERT_NE(Install, nullptr);
    EXPECT_EQ((*Install)[1], "ProgramFiles64Folder");
    EXPECT_EQ((*Install)[2], "CorvelStarter");

    const auto Shortcuts = Rows("Shortcut");
    ASSERT_EQ(Shortcuts.size(), 2u);
    for (const auto& S : Shortcuts) {
        EXPECT_EQ(S[2], "CorvelStarter");
        EXPECT_EQ(S[4], "[INSTALLFOLDER]CorvelStarter.exe");
        EXPECT_EQ(S[8], "CorvelStarterIcon");
        EXPECT_EQ(S[11], "INSTALLFOLDER");
    }
    // The order of the two rows is not fixed, so this takes the directory of whichever shortcut is
    // not on the desktop.
    const auto* Menu = Row(Dirs, Shortcuts[0][1] == "DesktopFolder" ? Shortcuts[1][1] : Shortcuts[0][1]);
    ASSERT_NE(Menu, nullptr);
    EXPECT_EQ((*Menu)[1], "ProgramMenuFolder");
    EXPECT_EQ((*Menu)[2], "CorvelStarter");

    const auto Registry = Rows("Registry");
    ASSERT_EQ(Registry.size(), 1u);
    EXPECT_EQ(Registry[0][1], "1") << "HKEY_CURRENT_USER";
    EXPECT_EQ(Registry[0][2], "Software\\Corvel\\CorvelStarter");
    EXPECT_EQ(Registry[0][4], "") << "a key with no value";

    const auto RemoveFile = Rows("RemoveFile");
    ASSERT_EQ(RemoveFile.size(), 1u) << "the start-menu folder goes on uninstall";

    // An absent table and one with no rows both come out empty here.
    for (const char* Empty : {"CustomAction", "ServiceInstall", "ServiceControl", "LaunchCondition"})
        EXPECT_TRUE(Rows(Empty).empty()) << Empty;
}

// A per-machine package: Windows Installer resolves ProgramMenuFolder and DesktopFolder to the
// all-users Start menu and desktop only with ALLUSERS=1 and no per-user mark, so every user of the
// PC finds the starter.
TEST(StarterMsi, TheShortcutsAreTheAllUsersOnes)
{
    EXPECT_EQ(Property("ALLUSERS"), "1");
    EXPECT_EQ(Property("MSIINSTALLPERUSER"), "<absent>");
    const std::string Summary = RunCommand("msiinfo suminfo '" + Package() + "'");
    const auto At = Summary.find("Source: ");
    ASSERT_NE(At, std::string::npos) << Summary;
    // Skips the eight characters of "Source: "; stoi stops at the first sign that is no digit. A
    // value of 2 passes, while 10 has bit 8 set and fails.
    EXPECT_EQ(std::stoi(Summary.substr(At + 8)) & 8, 0) << "the word count marks no per-user package";

    const auto Dirs = Rows("Directory");
    for (const char* Standard : {"ProgramMenuFolder", "DesktopFolder"}) {
        const auto* Dir = Row(Dirs, Standard);
        ASSERT_NE(Dir, nullptr) << Standard;
        EXPECT_EQ((*Dir)[1], "TARGETDIR") << Standard << " is the installer's own folder, not one below another";
    }
    std::vector<std::string> Places;
    for (const auto& S : Rows("Shortcut")) {
        const auto* Dir = Row(Dirs, S[1]);
        ASSERT_NE(Dir, nullptr) << S[1];
        // The desktop shortcut lies in DesktopFolder itself, while the menu one lies in a folder
        // of its own, so the parent is recorded for it. Sorting then makes the order of rows
        // unimportant.
        Places.push_back(S[1] == "DesktopFolder" ? S[1] : (*Dir)[1]);
    }
    std::sort(Places.begin(), Places.end());
    EXPECT_EQ(Places, (std::vector<std::string>{"DesktopFolder", "ProgramMenuFolder"}));
}
