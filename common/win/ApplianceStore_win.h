#pragma once
// The appliance store's record in the registry (HKLM, 64-bit view, where only administrators
// write): written by the installer, read by each user's starter before it imports from the
// store, forgotten first whenever the store's copy is about to change or go.
#include "ApplianceStore.h"

#include <optional>

namespace CorvelUtils {

std::optional<CorvelFacts::TStoreRecord> ReadStoreRecord();
// Empty when the record was written whole; otherwise the call that failed and its code, in a
// sentence for the log.
std::wstring WriteStoreRecord(const CorvelFacts::TStoreRecord& Record);
void ForgetStoreRecord();

} // namespace CorvelUtils
