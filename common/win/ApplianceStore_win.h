#pragma once
// The appliance store's record in the registry (HKLM, 64-bit view, where only administrators
// write): written by the installer, read by each user's starter before it imports from the
// store, forgotten first whenever the store's copy is about to change or go.
#include "ApplianceStore.h"

#include <optional>

namespace CorvelUtils {

std::optional<CorvelFacts::TStoreRecord> ReadStoreRecord();
bool WriteStoreRecord(const CorvelFacts::TStoreRecord& Record);
void ForgetStoreRecord();

} // namespace CorvelUtils
