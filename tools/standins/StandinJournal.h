#pragma once
// What the stand-ins and the tests share. Stand-ins append one record per event to the journal
// file their settings name, so tests can read what they were asked to do. Their settings are
// values of a key of the test prefix's registry that the tests write: the programs under test
// hand nothing of their environment to the programs they start, so a variable would not reach
// a stand-in, and the shipped programs never read these names at all.
#include <string>

inline constexpr wchar_t STANDIN_SETTINGS_KEY[] = L"SOFTWARE\\CorvelTestStandins";

// A setting's value (JOURNAL, VCREDIST_EXIT, VBOX_EXIT, VBOXMANAGE_FAIL, FLTMC_ERRORLEVEL);
// empty when it is not set.
std::wstring StandinSetting(const wchar_t* Name);

void JournalAppend(const std::wstring& Tool, const std::wstring& Event);
std::wstring OwnCommandLineArguments();
