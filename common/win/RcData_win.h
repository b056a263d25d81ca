#pragma once
// The bytes of an RCDATA resource of the running program, in place in the loaded image.
#include <windows.h>

#include <optional>
#include <string_view>

namespace CorvelUtils {

inline std::optional<std::string_view> RcData(const wchar_t* Name)
{
    const HMODULE Module = GetModuleHandleW(nullptr);
    const HRSRC Info = FindResourceW(Module, Name, RT_RCDATA);
    const HGLOBAL Loaded = Info ? LoadResource(Module, Info) : nullptr;
    const void* Data = Loaded ? LockResource(Loaded) : nullptr;
    if (!Data)
        return std::nullopt;
    return std::string_view(static_cast<const char*>(Data), SizeofResource(Module, Info));
}

} // namespace CorvelUtils
