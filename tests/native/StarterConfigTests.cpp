/*
 * Checks how the starter reads, repairs and writes its settings, on strings in memory and without
 * touching a disk. Text goes through TIniFile::Parse, LoadAppConfigFrom turns it into a TAppConfig
 * with the help of a callback that checks each path, and SaveAppConfigTo puts a TAppConfig back
 * into the TIniFile for Serialize. The callback is where the tests put their own file system in
 * place of the real one. ConfigFolderFor, which names the folder for the settings, is checked
 * apart from these.
 */
#include "AppConfig.h"
#include "IniFile.h"

#include <gtest/gtest.h>

#include <set>

using namespace CorvelStarter;
using CorvelUtils::TIniFile;

namespace {
const std::string BOM = "\xEF\xBB\xBF";
}

TEST(IniFile, Reading)
{
    struct TCase {
        const char* Name;
        std::string File;
        std::string Section, Key;
        // The fallback <default> differs from the empty string, so a key that is absent can be
        // told from one that is present without a value.
        std::string Expected;
    };
    // Quotes go away just when the same sign stands at both ends of at least two characters, so a
    // lone quote stays. A line is split at its first equals sign: C:\a=b\v.exe keeps the second
    // one.
    const TCase Cases[] = {
        {"missing file", "", "AppConfig", "VBoxManagePath", "<default>"},
        {"missing section", "[Other]\r\nVBoxManagePath=x\r\n", "AppConfig", "VBoxManagePath", "<default>"},
        {"missing key", "[AppConfig]\r\nVirtualBoxPath=x\r\n", "AppConfig", "VBoxManagePath", "<default>"},
        {"present but empty", "[AppConfig]\r\nVBoxManagePath=\r\n", "AppConfig", "VBoxManagePath", ""},
        {"blanks trimmed", "  [ AppConfig ]  \n  VBoxManagePath  =  C:\\a b\\v.exe  \n", "AppConfig", "VBoxManagePath",
         "C:\\a b\\v.exe"},
        {"double quotes", "[AppConfig]\nVBoxManagePath=\"C:\\Program Files\\v.exe\"\n", "AppConfig", "VBoxManagePath",
         "C:\\Program Files\\v.exe"},
        {"single quotes", "[AppConfig]\nVBoxManagePath='C:\\x y\\v.exe'\n", "AppConfig", "VBoxManagePath",
         "C:\\x y\\v.exe"},
        {"unmatched quotes kept", "[AppConfig]\nVBoxManagePath=\"C:\\v.exe'\n", "AppConfig", "VBoxManagePath",
         "\"C:\\v.exe'"},
        {"a lone quote kept", "[AppConfig]\nVBoxManagePath=\"\n", "AppConfig", "VBoxManagePath", "\""},
        {"names without case", "[appconfig]\r\nVBOXMANAGEPATH=C:\\v.exe\r\n", "AppConfig", "VBoxManagePath",
         "C:\\v.exe"},
        {"value holding =", "[AppConfig]\nVBoxManagePath=C:\\a=b\\v.exe\n", "AppConfig", "VBoxManagePath",
         "C:\\a=b\\v.exe"},
        {"comment is not a key", "[AppConfig]\n;VBoxManagePath=C:\\old.exe\n", "AppConfig", "VBoxManagePath",
         "<default>"},
        {"BOM before the section", BOM + "[AppConfig]\nVBoxManagePath=C:\\v.exe\n", "AppConfig", "VBoxManagePath",
         "C:\\v.exe"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        EXPECT_EQ(TIniFile::Parse(C.File).ReadString(C.Section, C.Key, "<default>"), C.Expected);
    }
}

TEST(IniFile, ANewFileIsExactlyThreeLines)
{
    TIniFile Ini;
    TAppConfig Config{L"C:\\Program Files\\Oracle\\VirtualBox\\VirtualBox.exe",
                      L"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe"};
    SaveAppConfigTo(Ini, Config);
    EXPECT_EQ(Ini.Serialize(), "[AppConfig]\r\n"
                               "VirtualBoxPath=C:\\Program Files\\Oracle\\VirtualBox\\VirtualBox.exe\r\n"
                               "VBoxManagePath=C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe\r\n");
}

TEST(IniFile, AnExistingFileKeepsItsOtherContentInOrder)
{
    const std::string Before = BOM + "; settings of Corvel\n"
                                     "\n"
                                     "[Window]\n"
                                     "Left=10\n"
                                     "\n"
                                     "[AppConfig]\n"
                                     "# picked by hand\n"
                                     "vboxmanagepath = \"C:\\old\\VBoxManage.exe\"\n"
                                     "Extra=1\n"
                                     "[Last]\n"
                                     "x=y\n";
    TIniFile Ini = TIniFile::Parse(Before);
    // One key is present in another spelling and one is missing. The present one keeps its place
    // and its lower-case name and gets the empty value rather than being deleted; the missing one
    // is added at the end of its own section, before [Last]. Blank lines are dropped, line ends
    // become CRLF and the byte-order mark stays.
    SaveAppConfigTo(Ini, TAppConfig{L"C:\\VB\\VirtualBox.exe", L""});
    EXPECT_EQ(Ini.Serialize(), BOM + "; settings of Corvel\r\n"
                                     "[Window]\r\n"
                                     "Left=10\r\n"
                                     "[AppConfig]\r\n"
                                     "# picked by hand\r\n"
                                     "vboxmanagepath=\r\n"
                                     "Extra=1\r\n"
                                     "VirtualBoxPath=C:\\VB\\VirtualBox.exe\r\n"
                                     "[Last]\r\n"
                                     "x=y\r\n");
}

TEST(IniFile, NonAsciiPathsRoundTrip)
{
    TIniFile Ini;
    SaveAppConfigTo(Ini, TAppConfig{L"C:\\Programme\\Gr\u00fc\u00dfe\\VirtualBox.exe", L"C:\\\u7a0b\u5e8f\\v.exe"});
    TAppConfig Back;
    // The callback does nothing, so the paths come back as read. One that looked for the files
    // could replace them and hide a fault in the encoding.
    LoadAppConfigFrom(TIniFile::Parse(Ini.Serialize()), Back, [](std::wstring&, const std::wstring&) {});
    EXPECT_EQ(Back.VirtualBoxPath, L"C:\\Programme\\Gr\u00fc\u00dfe\\VirtualBox.exe");
    EXPECT_EQ(Back.VBoxManagePath, L"C:\\\u7a0b\u5e8f\\v.exe");
    EXPECT_EQ(Ini.Serialize().find("\xEF\xBB\xBF"), std::string::npos) << "no byte-order mark in a new file";
}

TEST(LoadAppConfig, DefaultsAndRepairsOverAFakeFileSystem)
{
    const std::wstring VB = DEFAULT_VIRTUALBOX_PATH, VM = DEFAULT_VBOXMANAGE_PATH;
    struct TCase {
        const char* Name;
        std::string File;
        std::set<std::wstring> Existing;
        std::wstring VirtualBox, VBoxManage;
    };
    // In the stale row C:\gone\VBoxManage.exe is not in the set but VM is, so VM is the result.
    // The quoted row shows that the quotes are gone before the path is looked up, as the set holds
    // it without them.
    const TCase Cases[] = {
        {"first run, both at the default place", "", {VB, VM}, VB, VM},
        {"empty VBoxManagePath takes the default", "[AppConfig]\nVBoxManagePath=\n", {VB, VM}, VB, VM},
        {"quoted path with spaces kept",
         "[AppConfig]\nVBoxManagePath=\"C:\\My Tools\\VBoxManage.exe\"\n",
         {VB, L"C:\\My Tools\\VBoxManage.exe"},
         VB,
         L"C:\\My Tools\\VBoxManage.exe"},
        {"stale path replaced by the default",
         "[AppConfig]\nVBoxManagePath=C:\\gone\\VBoxManage.exe\n",
         {VB, VM},
         VB,
         VM},
        {"nothing anywhere: empty", "[AppConfig]\nVBoxManagePath=C:\\gone\\VBoxManage.exe\n", {}, L"", L""},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        std::vector<std::wstring> Defaults;
        // Stands in for EnsureExePath: keeps an existing path, else the default, else empty.
        auto Ensure = [&](std::wstring& Target, const std::wstring& Default) {
            Defaults.push_back(Default);
            if (C.Existing.count(Target))
                return;
            Target = C.Existing.count(Default) ? Default : L"";
        };
        TAppConfig Config;
        LoadAppConfigFrom(TIniFile::Parse(C.File), Config, Ensure);
        EXPECT_EQ(Config.VirtualBoxPath, C.VirtualBox);
        EXPECT_EQ(Config.VBoxManagePath, C.VBoxManage);
        // Ensure runs exactly twice for each load, VirtualBox first, each time with that program's
        // own default; a swap of the two would show here even where both files exist.
        EXPECT_EQ(Defaults, (std::vector<std::wstring>{VB, VM}));
    }
}

// The base folder gets one closing backslash whether or not it came with one, and the program's
// name is added below it. With an empty base the program's own folder is used as it is, without
// the name added again.
TEST(ConfigFolder, NamedAfterTheExecutableOrItsOwnFolder)
{
    EXPECT_EQ(ConfigFolderFor(L"C:\\Users\\me\\AppData\\Local", L"C:\\Program Files\\CorvelStarter", L"CorvelStarter"),
              L"C:\\Users\\me\\AppData\\Local\\CorvelStarter\\");
    EXPECT_EQ(ConfigFolderFor(L"C:\\Users\\me\\AppData\\Local\\", L"C:\\x", L"Renamed"),
              L"C:\\Users\\me\\AppData\\Local\\Renamed\\");
    EXPECT_EQ(ConfigFolderFor(L"", L"C:\\Program Files\\CorvelStarter", L"CorvelStarter"),
              L"C:\\Program Files\\CorvelStarter\\");
}
