#pragma once
// The facts of the Corvel product that both programs, the build tools and the tests rely on:
// the machines' names, where the outside programs live, which payload the installer carries
// under which resource name and writes under which file name, and the OVAINFO record.
// Everything else spells them through this header.
#include "ProductSettings.h"

#include <array>
#include <string>

namespace CorvelFacts {

// The installer's name: its window's caption and its boxes' title.
inline constexpr wchar_t INSTALLER_TITLE[] = L"" CORVEL_INSTALLER_TITLE;

// The two machines, as VirtualBox knows them and in the appliance's order (virtual system 0
// is the gateway, 1 the workstation).
inline constexpr wchar_t GATEWAY_MACHINE[] = L"Corvel-Gateway-Xfce";
inline constexpr wchar_t WORKSTATION_MACHINE[] = L"Corvel-Workstation-Xfce";

inline constexpr wchar_t DEFAULT_VIRTUALBOX_FOLDER[] = L"C:\\Program Files\\Oracle\\VirtualBox\\";
inline constexpr wchar_t DEFAULT_VBOXMANAGE_PATH[] = L"C:\\Program Files\\Oracle\\VirtualBox\\VBoxManage.exe";
inline constexpr wchar_t DEFAULT_VIRTUALBOX_PATH[] = L"C:\\Program Files\\Oracle\\VirtualBox\\VirtualBox.exe";
inline constexpr wchar_t DEFAULT_CORVEL_STARTER_PATH[] = L"C:\\Program Files\\CorvelStarter\\CorvelStarter.exe";
// The same places below the Program Files folder, wherever Windows keeps it.
inline constexpr wchar_t VIRTUALBOX_IN_PROGRAM_FILES[] = L"Oracle\\VirtualBox\\";
inline constexpr wchar_t VBOXMANAGE_FILE[] = L"VBoxManage.exe";
inline constexpr wchar_t STARTER_IN_PROGRAM_FILES[] = L"CorvelStarter\\CorvelStarter.exe";
// Where VirtualBox's own installer records its folder (HKLM, 64-bit view).
inline constexpr wchar_t VIRTUALBOX_REGISTRY_KEY[] = L"SOFTWARE\\Oracle\\VirtualBox";
inline constexpr wchar_t VIRTUALBOX_INSTALL_DIR_VALUE[] = L"InstallDir";
// The starter's package: its upgrade code and the component of CorvelStarter.exe, by which
// Windows Installer tells where it put the file.
inline constexpr wchar_t STARTER_UPGRADE_CODE[] = L"" CORVEL_STARTER_UPGRADE_CODE;
inline constexpr wchar_t STARTER_EXE_COMPONENT[] = L"{3F2A8C1D-5B6E-4F70-8A91-B2C3D4E5F607}";

// A payload the installer carries as an RCDATA resource.
struct TPayload {
    const wchar_t* Resource;
    // The name it is written under in the working folder, and the name the build gathers it
    // under; nullptr for a resource that is only read in memory.
    const wchar_t* FileName;
};

inline constexpr TPayload VCREDIST{L"VCREDIST", L"vcredist.exe"};
inline constexpr TPayload VBOX{L"VBOX", L"vbox.exe"};
inline constexpr TPayload STARTER{L"STARTER", L"CorvelStarter.msi"};
inline constexpr TPayload DISABLEHYPERV{L"DISABLEHYPERV", L"DisableHyperV.bat"};
inline constexpr TPayload UNDODISABLEHYPERV{L"UNDODISABLEHYPERV", L"UndoDisableHyperV.bat"};
inline constexpr TPayload OVAINFO{L"OVAINFO", L"ovainfo.ini"};
// Carried in every build and read by nothing: kept so that builds hold the same resources.
inline constexpr TPayload BANNERLINUX{L"BANNERLINUX", L"BannerLinux.jpg"};
inline constexpr TPayload SCRIPT{L"SCRIPT", L"Script.txt"};

inline constexpr std::array<TPayload, 8> CARRIED_PAYLOADS = {VCREDIST,          VBOX,    STARTER,     DISABLEHYPERV,
                                                             UNDODISABLEHYPERV, OVAINFO, BANNERLINUX, SCRIPT};

// The program that removes Corvel: the installer's own code without its payloads, carried as a
// resource of its own (not gathered with the payloads above) and kept below Program Files, where
// Windows' list of installed apps starts it.
inline constexpr TPayload UNINSTALLER{L"UNINSTALLER", L"CorvelUninstall.exe"};
inline constexpr wchar_t CORVEL_IN_PROGRAM_FILES[] = L"Corvel\\";
inline constexpr wchar_t UNINSTALL_REGISTRY_KEY[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Corvel";
// Administrators' settings for Corvel's programs; no removal touches it.
inline constexpr wchar_t SETTINGS_REGISTRY_KEY[] = L"SOFTWARE\\Policies\\Corvel";
inline constexpr wchar_t PUBLISHER[] = L"Corvel";
inline constexpr wchar_t DISPLAY_NAME[] = L"Corvel";

// The start of each run's working folder name; random hex digits follow.
inline constexpr wchar_t WORKING_FOLDER_PREFIX[] = L"CorvelInstaller-";

// The appended appliance: the file it is copied to, and the record of its length.
inline constexpr wchar_t APPLIANCE_FILE[] = L"corvel.ova";
inline constexpr char OVAINFO_SECTION[] = "general";
inline constexpr char OVAINFO_SIZE_KEY[] = "size";
inline constexpr char OVAINFO_SHA256_KEY[] = "sha256";
inline constexpr char OVAINFO_LOCATION_KEY[] = "location";
inline constexpr char OVAINFO_APPENDED[] = "appended";
inline constexpr char OVAINFO_COMPANION[] = "companion";
// What the appliance's machines ask of the PC, as the build read it from their descriptor: their
// memory together, in bytes, and the processors of the one with the most.
inline constexpr char OVAINFO_MACHINES_MEMORY_KEY[] = "machines_memory";
inline constexpr char OVAINFO_MACHINES_PROCESSORS_KEY[] = "machines_processors";
// The VirtualBox the installer carries, from its installer's version resource, and the least
// version Corvel's machines need (a build setting; the carried version's major.minor by default).
inline constexpr char OVAINFO_VIRTUALBOX_VERSION_KEY[] = "virtualbox_version";
inline constexpr char OVAINFO_VIRTUALBOX_LEAST_KEY[] = "virtualbox_least";

} // namespace CorvelFacts
