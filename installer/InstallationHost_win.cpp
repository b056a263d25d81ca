#include "InstallationHost_win.h"

#include "CorvelUtils.h"
#include "RcData_win.h"

#include <stdexcept>
#include <utility>

namespace CorvelInstaller {

namespace {

// Raised for a payload the installer does not carry.
class EResourceNotFound : public std::runtime_error {
public:
    EResourceNotFound() : std::runtime_error("Resource not found") {}
};

} // namespace

TInstallationHostWin::TInstallationHostWin(CorvelUtils::TStrings& StatusLog,
                                           std::function<void(int, const std::wstring&)> ShowStatus,
                                           std::function<void()> EnableCancelButton)
    : StatusLog(StatusLog), ShowStatus(std::move(ShowStatus)), EnableCancelButton(std::move(EnableCancelButton))
{
}

bool TInstallationHostWin::FindProgram(std::wstring& Path, const std::wstring& DefaultPath)
{
    return CorvelUtils::EnsureExePath(Path, DefaultPath);
}

// ResourceToFile: the payload is read in place from the loaded image, never copied whole.
void TInstallationHostWin::UnpackPayload(const std::wstring& ResourceName, const std::wstring& FileName)
{
    const auto Data = CorvelUtils::RcData(ResourceName.c_str());
    if (!Data) {
        StatusLog.Add(L"Error: could not find resource " + ResourceName);
        throw EResourceNotFound();
    }
    CorvelUtils::TBytesStream ResourceStream(Data->data(), Data->size());
    CorvelUtils::StreamSaveToFile(ResourceStream, FileName, StatusLog);
}

std::string TInstallationHostWin::PayloadText(const std::wstring& ResourceName)
{
    const auto Data = CorvelUtils::RcData(ResourceName.c_str());
    if (!Data)
        throw EResourceNotFound();
    return std::string(*Data);
}

bool TInstallationHostWin::Run(const std::wstring& CommandLine, CorvelUtils::TStrings& Output, std::uint32_t& ExitCode)
{
    return CorvelUtils::Execute(CommandLine, Output, ExitCode);
}

std::unique_ptr<CorvelUtils::TStream> TInstallationHostWin::OpenInstallerFile()
{
    return std::make_unique<CorvelUtils::TFileStream>(CorvelUtils::OwnExecutablePath());
}

void TInstallationHostWin::SaveStream(CorvelUtils::TStream& Source, const std::wstring& FileName)
{
    CorvelUtils::StreamSaveToFile(Source, FileName, StatusLog);
}

} // namespace CorvelInstaller
