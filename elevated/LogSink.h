#pragma once
// The one place the installer's lines go: kept, written to the log file as they come, and shown
// in the window's log once there is one. Lines added before the window exists are shown when it
// attaches, so start-up can log before the wizard is made.
#include "CorvelStrings.h"

#include <functional>
#include <string>
#include <vector>

namespace CorvelInstaller {

class TLogSink final : public CorvelUtils::TStrings {
public:
    using TWriter = std::function<void(const std::wstring&)>;
    explicit TLogSink(TWriter File = {}) : File(std::move(File)) {}

    void Add(const std::wstring& S) override;
    // For support only: the log file gets the line, the window's log does not.
    void AddToFileOnly(const std::wstring& S);
    std::size_t Count() const override { return Lines.size(); }
    std::wstring Get(std::size_t Index) const override { return Lines.at(Index); }

    // The window's log: shows every line kept so far, then each new one.
    void Show(TWriter Viewer);

private:
    TWriter File;
    TWriter Viewer;
    std::vector<std::wstring> Lines;
};

} // namespace CorvelInstaller
