#pragma once
// Where a user's VirtualBox makes its machines, read from VirtualBox's own settings file rather
// than from VBoxManage, whose labels VirtualBox 7 translates into the user's language.
#include <string>

namespace CorvelUtils {

// VirtualBox's global settings of a user: VirtualBox.xml in VBOX_USER_HOME when that is set,
// else in ".VirtualBox" of the user's profile.
std::wstring VirtualBoxSettingsFile(const std::wstring& VBoxUserHome, const std::wstring& UserProfile);

struct TSettingsRead {
    enum class TState { Missing, Unreadable, Read } State = TState::Unreadable;
    std::string Text; // UTF-8, when Read
};

// The machine folder: the defaultMachineFolder of <SystemProperties> in the settings, VirtualBox's
// own default "<profile>\VirtualBox VMs" where they name none or do not exist yet (a VirtualBox
// never started); empty when the settings could not be read.
std::wstring MachineFolderFromSettings(const TSettingsRead& Settings, const std::wstring& UserProfile);

} // namespace CorvelUtils
