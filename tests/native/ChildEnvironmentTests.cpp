// The environment the elevated installer gives its children, from the system's facts alone.
#include "ChildEnvironment.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <map>

using namespace CorvelUtils;

namespace {

// A repeated name collapses into one entry, the last value winning, so comparing the sizes of list
// and map reveals duplicates. Names that differ only in case stay apart here.
std::map<std::wstring, std::wstring> AsMap(const TVariables& Variables)
{
    std::map<std::wstring, std::wstring> Map;
    for (const auto& [Name, Value] : Variables)
        Map[Name] = Value;
    return Map;
}

std::wstring Upper(std::wstring S)
{
    for (auto& C : S)
        C = static_cast<wchar_t>(std::towupper(C));
    return S;
}

} // namespace

TEST(ChildEnvironment, TheSystemsValuesAndNothingOfTheUsers)
{
    TSystemEnvironment System;
    System.WindowsFolder = L"C:\\Windows";
    System.SystemFolder = L"C:\\Windows\\System32";
    // %SystemRoot% is to become the Windows folder and %ProgramFiles% the entry in Folders, while
    // %UNKNOWN% has no value and must stay as written. TEMP is given a machine value to show that
    // the installer's own folder replaces it.
    System.MachineVariables = {{L"Path", L"%SystemRoot%\\system32;%SystemRoot%;%ProgramFiles%\\Tool;%UNKNOWN%\\x"},
                               {L"TEMP", L"%SystemRoot%\\TEMP"},
                               {L"ComSpec", L"%SystemRoot%\\system32\\cmd.exe"},
                               {L"PATHEXT", L".COM;.EXE;.BAT;.CMD"},
                               {L"windir", L"%SystemRoot%"}};
    System.Folders = {{L"ProgramFiles", L"C:\\Program Files"}, {L"SystemDrive", L"C:"}};
    const auto Env = ChildEnvironment(System, L"C:\\Windows\\Temp\\CorvelInstaller-1\\temp");
    const auto Map = AsMap(Env);
    EXPECT_EQ(Map.at(L"Path"), L"C:\\Windows\\system32;C:\\Windows;C:\\Program Files\\Tool;%UNKNOWN%\\x");
    EXPECT_EQ(Map.at(L"TEMP"), L"C:\\Windows\\Temp\\CorvelInstaller-1\\temp");
    EXPECT_EQ(Map.at(L"TMP"), L"C:\\Windows\\Temp\\CorvelInstaller-1\\temp");
    // The capital S in System32 tells that the value comes from SystemFolder and not from
    // expanding the machine's ComSpec, which spells it system32.
    EXPECT_EQ(Map.at(L"ComSpec"), L"C:\\Windows\\System32\\cmd.exe");
    EXPECT_EQ(Map.at(L"windir"), L"C:\\Windows");
    EXPECT_EQ(Map.at(L"SystemRoot"), L"C:\\Windows");
    EXPECT_EQ(Map.at(L"SystemDrive"), L"C:");
    EXPECT_EQ(Map.at(L"PATHEXT"), L".COM;.EXE;.BAT;.CMD");
    EXPECT_EQ(Env.size(), Map.size()) << "each name once";
    // Strictly less, so two names differing only in case fail here too.
    for (std::size_t I = 1; I < Env.size(); ++I)
        EXPECT_LT(Upper(Env[I - 1].first), Upper(Env[I].first)) << "sorted without regard to case";
}

TEST(ChildEnvironment, TheBlockCreateProcessTakes)
{
    const std::wstring Block = EnvironmentBlock({{L"A", L"1"}, {L"B", L""}});
    // The length is given because the literal holds nulls: A=1 and its null make four characters,
    // B= and its null three, and the null that ends the block is the eighth.
    EXPECT_EQ(Block, std::wstring(L"A=1\0B=\0\0", 8));
    EXPECT_EQ(EnvironmentBlock({}), std::wstring(L"\0", 1));
}
