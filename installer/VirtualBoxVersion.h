#pragma once
// Which VirtualBox Corvel's machines can run on, and what the installer does with the one it
// finds: an older one than the machines need gets the carried VirtualBox installed over it (its
// installer upgrades in place); the same or a newer one is kept, never downgraded. Versions are
// read from `VBoxManage --version` ("7.1.4r165100"), which VirtualBox never translates.
#include <compare>
#include <optional>
#include <string>

namespace CorvelInstaller {

struct TVirtualBoxVersion {
    unsigned Major = 0, Minor = 0, Patch = 0;
    auto operator<=>(const TVirtualBoxVersion&) const = default;
};

// "7.1.4r165100", "7.1.4", "7.1", "7.0.20_BETA1r163906", a line around it; nothing for text that
// does not start with a version.
std::optional<TVirtualBoxVersion> ParseVirtualBoxVersion(const std::wstring& Text);
std::wstring VersionText(const TVirtualBoxVersion& Version, bool WithPatch = true);

enum class TVirtualBoxAction { Keep, InstallOver };

struct TVirtualBoxDecision {
    TVirtualBoxAction Action = TVirtualBoxAction::Keep;
    std::wstring LogLine; // both versions and the decision, for the log
};

// Found: what `VBoxManage --version` printed (FoundText, as it stands). Carried: the version of
// the VirtualBox installer the build carries; Least: what the machines need (by default the
// carried version's major.minor). Either unknown: the VirtualBox found is kept.
TVirtualBoxDecision DecideOnVirtualBox(const std::wstring& FoundText, std::optional<TVirtualBoxVersion> Carried,
                                       std::optional<TVirtualBoxVersion> Least);

// What the run does with VirtualBox, from what it found: Found, VBoxManage where only
// administrators put it; TooOld, older than Corvel's machines need (DecideOnVirtualBox); Running,
// the person's machines that run in it (asked only when it is too old).
enum class TVirtualBoxPlan {
    Keep,         // as it is
    Update,       // the carried VirtualBox installed over it
    RefuseUpdate, // too old, but a machine runs in it: the person's work is never stopped
    Install,      // none: the C++ runtime, then the carried VirtualBox
};
TVirtualBoxPlan PlanVirtualBox(bool Found, bool TooOld, const std::wstring& Running);

} // namespace CorvelInstaller
