#pragma once
// Whether the starter sets Corvel's machines up for its user before its main window, decided
// without Windows. The installer leaves a verified appliance in the store where it could not
// import the machines for the person who uses them (a deployment tool running as SYSTEM) or
// was asked to keep it for a PC's other users; each user's starter imports from there once.
#include "ProductSettings.h"

#include <cstdint>
#include <optional>
#include <string>

namespace CorvelStarter {

enum class TSetUpKind {
    None,       // nothing to do: the main window as always
    Offer,      // neither machine is this user's, and the store holds an appliance
    OneMissing, // one machine is registered, the other not: never import a second copy
    NotHere,    // neither machine is this user's, and there is nothing on the PC to set them up from
};

struct TSetUpDecision {
    TSetUpKind Kind = TSetUpKind::None;
    std::wstring Missing; // for OneMissing
    std::wstring Present;
};

// Listed: "VBoxManage list vms" ran and ended with exit code 0, its output in MachineList.
// StoreRecorded: the installer's record of the stored appliance exists and the file is there.
TSetUpDecision DecideSetUp(bool Listed, const std::wstring& MachineList, bool StoreRecorded);

// The set-up window's heading and what it says before the user agrees.
std::wstring NotSetUpHeading(const std::wstring& UserName);
// NeededBytes: nothing when the appliance does not say; MachineFolder: empty when VirtualBox
// did not name it.
std::wstring SetUpExplanation(std::optional<std::uint64_t> NeededBytes, const std::wstring& MachineFolder);
// What the user reads when the machines are not theirs and nothing here can set them up.
std::wstring NotSetUpHereText(const std::wstring& UserName);
// What the user reads when only one machine is registered.
std::wstring OneMissingText(const TSetUpDecision& Decision);

// The status line while the set-up runs: checking the stored copy, then importing; the percent
// follows in brackets once known (negative: not yet).
std::wstring CheckingStatus(int Percent);
std::wstring ImportingStatus(int Percent);
inline const std::wstring SET_UP_CAPTION = L"Set up";
inline const std::wstring CANCEL_CAPTION = L"Cancel";
inline const std::wstring CLOSE_CAPTION = L"Close";
inline const std::wstring SET_UP_WINDOW_CAPTION = L"" CORVEL_STARTER_TITLE;
inline const std::wstring CHECK_CANCELLED = L"The set-up was cancelled before anything was changed.";
inline const std::wstring SET_UP_CANCELLED = L"The set-up was cancelled; VirtualBox removed what it had begun.";
// A stored copy that is not the one the installer recorded, in words a student can act on; what
// exactly differs goes to the details line below it.
inline const std::wstring STORE_DAMAGED_TEXT =
    L"The copy of Corvel kept on this PC is damaged, so Corvel cannot be set up from it. Ask your administrator to "
    L"install Corvel again.";
inline const std::wstring DETAILS_PREFIX = L"Details: ";

// The last thing VBoxManage said about why an import failed: its last "error:" line that is not
// the code's details or context, without the program's name; empty when it said none.
std::wstring ImportFailureReason(const std::wstring& Output);

} // namespace CorvelStarter
