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

    // Creates (or empties) Path; false when it cannot.
    bool Open(const std::wstring& Path);
    void Add(const std::wstring& Line);
    const std::wstring& Path() const { return FilePath; }

    // The header: the installer's version, Windows', the options given.
    void WriteHeader(const std::wstring& CommandLine);

private:
    CorvelUtils::TFileHandle File;
    std::wstring FilePath;
};

// %TEMP%\CorvelInstaller_<yyyyMMddHHmmss>.log for now.
std::wstring DefaultLogFilePath();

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
