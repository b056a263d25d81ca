// The Hyper-V scripts as files: what cmd.exe and a reader by hand rely on.
#include <gtest/gtest.h>

#include <algorithm>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string ReadScript(const std::string& Name)
{
    std::ifstream In(std::string(CORVEL_PAYLOADS_DIR) + "/" + Name, std::ios::binary);
    std::stringstream S;
    S << In.rdbuf();
    return S.str();
}

std::vector<std::string> Lines(const std::string& Text)
{
    std::vector<std::string> Out;
    std::stringstream S(Text);
    for (std::string L; std::getline(S, L);)
        Out.push_back(L);
    return Out;
}

const char* const SCRIPTS[] = {"DisableHyperV.bat", "UndoDisableHyperV.bat"};

} // namespace

TEST(HyperVScriptFiles, AsciiWithLineFeedsAndTheFixedOpening)
{
    for (const char* Name : SCRIPTS) {
        SCOPED_TRACE(Name);
        const std::string Text = ReadScript(Name);
        ASSERT_FALSE(Text.empty());
        for (unsigned char C : Text) {
            EXPECT_LT(C, 0x80);
            EXPECT_NE(C, '\r');
        }
        EXPECT_EQ(Text.back(), '\n');
        const auto L = Lines(Text);
        ASSERT_GE(L.size(), 2u);
        EXPECT_EQ(L[0], "@echo off");
        EXPECT_EQ(L[1], "setlocal ENABLEEXTENSIONS");
    }
}

TEST(HyperVScriptFiles, StraightThroughWithoutRestartsOrBareToolNames)
{
    // A tool is either run by its full path in the system folder or not at all: a bare name
    // would let a file in the current folder run elevated in its place.
    const std::regex BareTool(R"(^\s*(if not "%1" == "/q" )?(bcdedit|dism|reg|fltmc|timeout)(\.exe|\.bat|\.cmd)?\s)",
                              std::regex::icase);
    const std::regex FullPathTool(R"("%SystemRoot%\\System32\\(bcdedit|dism|reg|fltmc|timeout)\.exe")");
    for (const char* Name : SCRIPTS) {
        SCOPED_TRACE(Name);
        int ToolLines = 0;
        std::vector<std::string> CodedExits;
        bool AdministratorChecked = false;
        for (const auto& Line : Lines(ReadScript(Name))) {
            SCOPED_TRACE(Line);
            const bool IsRemark = Line.rfind("rem ", 0) == 0;
            const bool IsEcho = Line.find("echo") != std::string::npos && !std::regex_search(Line, FullPathTool);
            EXPECT_NE(Line.rfind(":", 0), 0u) << "labels";
            if (!IsRemark && !IsEcho) {
                EXPECT_EQ(Line.find("goto"), std::string::npos);
                EXPECT_EQ(Line.find("call "), std::string::npos);
                EXPECT_EQ(Line.find("shutdown"), std::string::npos);
                EXPECT_FALSE(std::regex_search(Line, BareTool));
                // Nothing may start a cmd.exe without /d: a for /f over a command does.
                EXPECT_FALSE(std::regex_search(Line, std::regex(R"(\bin\s*\(\s*')")));
                EXPECT_FALSE(std::regex_search(Line, std::regex(R"(\bcmd(\.exe)?"?\s+(?!/d\b))", std::regex::icase)));
                if (std::regex_search(Line, std::regex(R"(\bexit\s*(/b)?\s*[0-9%])", std::regex::icase))) {
                    EXPECT_TRUE(AdministratorChecked) << "only the administrator check ends with a code";
                    CodedExits.push_back(Line);
                }
                AdministratorChecked = AdministratorChecked || Line.find("fltmc.exe\"") != std::string::npos;
                if (Line.find("dism.exe\"") != std::string::npos) {
                    EXPECT_NE(Line.find("/NoRestart"), std::string::npos);
                }
                if (std::regex_search(Line, FullPathTool))
                    ++ToolLines;
            }
        }
        EXPECT_GT(ToolLines, 5);
        // Stopping for want of rights is a failure the installer must see; the version
        // check's stop (nothing to do) keeps exit code 0.
        EXPECT_EQ(CodedExits, std::vector<std::string>{"    exit 1"});
    }
}

// The limits each script's explanation states: from "This script cannot change" to the
// next empty line.
std::vector<std::string> StatedLimits(const std::string& Script)
{
    std::vector<std::string> Limits;
    bool In = false;
    for (const auto& Line : Lines(Script)) {
        In = In || Line.find("echo This script cannot change") != std::string::npos;
        if (In && Line == "    echo.")
            break;
        if (In)
            Limits.push_back(Line);
    }
    return Limits;
}

TEST(HyperVScriptFiles, TheReEnableScriptStatesTheSameLimitsAndOneMore)
{
    const auto Disable = StatedLimits(ReadScript("DisableHyperV.bat"));
    const auto Undo = StatedLimits(ReadScript("UndoDisableHyperV.bat"));
    ASSERT_FALSE(Disable.empty());
    ASSERT_EQ(Undo.size(), Disable.size() + 1);
    EXPECT_TRUE(std::equal(Disable.begin(), Disable.end(), Undo.begin()));
    EXPECT_NE(Disable.back().find("UEFI lock"), std::string::npos);
    EXPECT_EQ(Undo.back(), "    echo It does not re-enable Credential Guard.");
}
