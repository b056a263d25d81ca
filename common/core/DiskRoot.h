#pragma once
#include <optional>
#include <string>

namespace CorvelUtils {

// The volume root whose free space describes Fn: "X:\" for a path with a drive letter,
// "\" (the current drive) for anything else, nothing for a UNC path.
std::optional<std::wstring> DiskRootOf(const std::wstring& Fn);

} // namespace CorvelUtils
