#pragma once
// Stand-ins append one record per event to the journal file named by the environment
// variable CORVEL_STANDIN_JOURNAL, so tests can read what they were asked to do.
#include <string>

void JournalAppend(const std::wstring& Tool, const std::wstring& Event);
std::wstring OwnCommandLineArguments();
