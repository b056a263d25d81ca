// The Hyper-V scripts as files: what cmd.exe and a reader by hand rely on.
#include <gtest/gtest.h>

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

TEST(HyperVScriptFiles, StraightThroughWithoutExitCodesRestartsOrBareToolNames)
{
    // A tool is either run by its full path in the system folder or not at all: a bare name
    // would let a file in the current folder run elevated in its place.
    const std::regex BareTool(R"(^\s*(if not "%1" == "/q" )?(bcdedit|dism|reg|net|timeout)(\.exe|\.bat|\.cmd)?\s)",
                              std::regex::icase);
    const std::regex FullPathTool(R"("%SystemRoot%\\System32\\(bcdedit|dism|reg|net|timeout)\.exe")");
    for (const char* Name : SCRIPTS) {
        SCOPED_TRACE(Name);
        int ToolLines = 0;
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
                EXPECT_FALSE(std::regex_search(Line, std::regex(R"(\bexit\s*(/b)?\s*[0-9%])", std::regex::icase)));
                if (Line.find("dism.exe\"") != std::string::npos) {
                    EXPECT_NE(Line.find("/NoRestart"), std::string::npos);
                }
                if (std::regex_search(Line, FullPathTool))
                    ++ToolLines;
            }
        }
        EXPECT_GT(ToolLines, 5);
    }
}
