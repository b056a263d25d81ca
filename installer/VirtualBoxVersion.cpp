/*
 * Reads version texts, compares the VirtualBox found with the one needed, and picks what the run
 * does about it. DecideOnVirtualBox parses the found text and explains its decision in a log line;
 * PlanVirtualBox then combines such a result with whether VirtualBox is there and in use. In
 * DecideOnVirtualBox, a version that is not known leads to keeping what is installed. The
 * functions hold no state and change nothing on the PC.
 */
#include "VirtualBoxVersion.h"

#include "TextConv.h"

#include <cwctype>

namespace CorvelInstaller {

std::optional<TVirtualBoxVersion> ParseVirtualBoxVersion(const std::wstring& Text)
{
    std::size_t At = Text.find_first_not_of(L" \t\r\n");
    if (At == std::wstring::npos)
        return std::nullopt;
    unsigned Parts[3] = {0, 0, 0};
    int Count = 0;
    while (Count < 3 && At < Text.size() && std::iswdigit(Text[At])) {
        unsigned long Value = 0;
        for (; At < Text.size() && std::iswdigit(Text[At]); ++At) {
            Value = Value * 10 + static_cast<unsigned long>(Text[At] - L'0');
            // Checked after each digit, so Value cannot overflow however long the number is;
            // 100000 still passes.
            if (Value > 100000)
                return std::nullopt;
        }
        Parts[Count++] = static_cast<unsigned>(Value);
        // A dot is stepped over only when a digit follows. After a third part this leaves At on
        // the fourth one's digit, which the test below rejects.
        if (At < Text.size() && Text[At] == L'.' && At + 1 < Text.size() && std::iswdigit(Text[At + 1]))
            ++At;
        else
            break;
    }
    // A major and a minor at the least, then nothing or VirtualBox's own tail (r, _, a space).
    if (Count < 2 || (At < Text.size() && (std::iswdigit(Text[At]) || Text[At] == L'.')))
        return std::nullopt;
    return TVirtualBoxVersion{Parts[0], Parts[1], Parts[2]};
}

std::wstring VersionText(const TVirtualBoxVersion& V, bool WithPatch)
{
    using CorvelUtils::DecimalText;
    return DecimalText(V.Major) + L"." + DecimalText(V.Minor) + (WithPatch ? L"." + DecimalText(V.Patch) : L"");
}

TVirtualBoxDecision DecideOnVirtualBox(const std::wstring& FoundText, std::optional<TVirtualBoxVersion> Carried,
                                       std::optional<TVirtualBoxVersion> Least)
{
    TVirtualBoxDecision D;
    const auto Found = ParseVirtualBoxVersion(FoundText);
    if (!Found) {
        // For blank text find_last_not_of gives npos, and npos + 1 is 0, so Said is empty.
        std::wstring Said = FoundText.substr(0, FoundText.find_last_not_of(L" \t\r\n") + 1);
        D.LogLine = L"Info: the version of the VirtualBox found could not be read (VBoxManage --version said \"" +
                    Said + L"\"); it is kept as it is.";
        return D;
    }
    // Keeps VirtualBox even when Least is known. The code below relies on this, as it reads
    // Carried without asking again.
    if (!Carried) {
        D.LogLine = L"Info: VirtualBox " + VersionText(*Found) +
                    L" is installed; the installer does not know the version it carries, so it is kept.";
        return D;
    }
    // A carried 7.1.4 without Least needs 7.1.0: a found 7.1.2 is kept, while 7.0.20 is older and
    // gets replaced.
    const TVirtualBoxVersion Needed = Least ? *Least : TVirtualBoxVersion{Carried->Major, Carried->Minor, 0};
    const std::wstring NeededText = VersionText(Needed, Needed.Patch != 0);
    // Compares major, then minor, then patch as numbers, so 7.10 is newer than 7.9.
    if (*Found < Needed) {
        D.Action = TVirtualBoxAction::InstallOver;
        D.LogLine = L"Info: VirtualBox " + VersionText(*Found) + L" is older than " + NeededText +
                    L", which Corvel's machines need: the carried VirtualBox " + VersionText(*Carried) +
                    L" is installed over it.";
        return D;
    }
    D.LogLine = L"Info: VirtualBox " + VersionText(*Found) + L" is installed; Corvel's machines need " + NeededText +
                L" or newer, so it is kept" +
                (*Found > *Carried ? L" (the installer never installs its older VirtualBox " + VersionText(*Carried) +
                                         L" over a newer one)."
                                   : L" (the installer carries " + VersionText(*Carried) + L").");
    return D;
}

TVirtualBoxPlan PlanVirtualBox(bool Found, bool TooOld, const std::wstring& Running)
{
    if (!Found)
        return TVirtualBoxPlan::Install;
    if (!TooOld)
        return TVirtualBoxPlan::Keep;
    // Running matters only here, for a VirtualBox that is too old; in the cases above it is
    // ignored.
    return Running.empty() ? TVirtualBoxPlan::Update : TVirtualBoxPlan::RefuseUpdate;
}

} // namespace CorvelInstaller
