#pragma once
// The log file every run writes, for support: UTF-8, each line written and flushed as it is
// added, so that a run that is killed leaves everything up to that moment.
#include "CorvelStrings.h"
#include "Win32Handle_win.h"

#include <string>
#include <vector>

namespace CorvelInstaller {

class TLogFile {
public:
    TLogFile() = default;

    // A new file with a name nobody can guess in Folder, created new (never an existing file
    // or a link) and checked on its handle to be there. Empty on success, else why.
    std::wstring OpenNew(const std::wstring& Folder);
    // The file the /log option names, in a folder that only administrators can change (missing
    // folders are made): created or emptied, never through a link. Empty on success, else why.
    std::wstring OpenGiven(const std::wstring& Path);
    void Add(const std::wstring& Line);
    const std::wstring& Path() const { return FilePath; }

    // The header: the installer's version, Windows', the options given.
    void WriteHeader(const std::wstring& CommandLine);

private:
    CorvelUtils::TFileHandle File;
    std::wstring FilePath;
};

// The folder a log goes to when /log names none: Corvel's logs below ProgramData, found through
// the system (never TEMP, which the same user may point anywhere) and made protected when
// missing; empty when it cannot be had safe. Then the Windows folder's Temp
// (WindowsTempFolder) takes the log.
std::wstring DefaultLogFolder();

// The lines of an unattended run: kept, and written to the log file as they come.
class TLogLines final : public CorvelUtils::TStrings {
public:
    explicit TLogLines(TLogFile& File) : File(File) {}
    void Add(const std::wstring& S) override
    {
        Lines.push_back(S);
        File.Add(S);
    }
    std::size_t Count() const override { return Lines.size(); }
    std::wstring Get(std::size_t Index) const override { return Lines.at(Index); }

private:
    TLogFile& File;
    std::vector<std::wstring> Lines;
};

} // namespace CorvelInstaller
