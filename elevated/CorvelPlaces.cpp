// Corvel's places on the PC as both elevated programs find them: only where administrators
// decide what lies there, and the signed-in user's machine folder as VirtualBox tells that user.
#include "MachineHost.h"

#include "PathText.h"
#include "ApplianceStore.h"
#include "ProductFacts.h"

namespace CorvelInstaller {

using namespace CorvelFacts;
using CorvelUtils::TStringList;

std::vector<std::wstring> VBoxManageCandidates(const std::wstring& ProgramFiles,
                                               const std::optional<std::wstring>& InstallDir)
{
    std::vector<std::wstring> Candidates;
    if (!ProgramFiles.empty())
        Candidates.push_back(CorvelUtils::IncludeTrailingPathDelimiter(ProgramFiles) + VIRTUALBOX_IN_PROGRAM_FILES +
                             VBOXMANAGE_FILE);
    if (InstallDir && !InstallDir->empty())
        Candidates.push_back(CorvelUtils::IncludeTrailingPathDelimiter(*InstallDir) + VBOXMANAGE_FILE);
    return Candidates;
}

std::wstring FirstExisting(TMachineHost& Host, const std::vector<std::wstring>& Candidates)
{
    for (const auto& Candidate : Candidates)
        if (Host.FileExists(Candidate))
            return Candidate;
    return L"";
}

std::wstring TrustedVBoxManage(TMachineHost& Host)
{
    return FirstExisting(Host, VBoxManageCandidates(Host.ProgramFilesFolder(), Host.VirtualBoxInstallDir()));
}

bool WindowsInstallerFree(TMachineHost& Host, const std::wstring& NotDone, const std::wstring& Again)
{
    if (Host.WaitForWindowsInstaller())
        return true;
    Host.Log().Add(L"Error: Windows Installer is busy with another installation (Windows Update, often), so " +
                   NotDone + L"; run " + Again + L" again later.");
    return false;
}

std::wstring CorvelFolder(TMachineHost& Host)
{
    return CorvelUtils::IncludeTrailingPathDelimiter(Host.ProgramFilesFolder()) + CORVEL_IN_PROGRAM_FILES;
}

std::wstring ApplianceStoreFolder(TMachineHost& Host) { return ApplianceStoreFolderIn(Host.ProgramFilesFolder()); }

std::wstring UsersMachineFolder(TMachineHost& Host)
{
    const auto Home = Host.DesktopUsersVirtualBoxHome();
    if (!Home || Home->UserProfile.empty())
        return L"";
    CorvelUtils::TSettingsRead Settings;
    if (!Host.AsDesktopUser([&] {
            Settings =
                Host.ReadVirtualBoxSettings(CorvelUtils::VirtualBoxSettingsFile(Home->VBoxUserHome, Home->UserProfile));
        }))
        return L"";
    return CorvelUtils::MachineFolderFromSettings(Settings, Home->UserProfile);
}

} // namespace CorvelInstaller
