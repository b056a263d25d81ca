/*
 * Closes a handle when its owner is destroyed, reset or given another one, and passes ownership on
 * by leaving the source at the empty value, so that a moved handle is closed once.
 */
#pragma once
// Move-only owners of Win32 handles. The empty value is part of the type: NULL for
// process, thread and pipe handles, INVALID_HANDLE_VALUE for files.
#include <windows.h>

#include <utility>

namespace CorvelUtils {

// A function rather than a plain value, because INVALID_HANDLE_VALUE is an integer cast to a
// pointer, which cannot be a template argument.
template <HANDLE EmptyValue()>
class TWin32Handle {
public:
    TWin32Handle() = default;
    explicit TWin32Handle(HANDLE H) : H(H) {}
    TWin32Handle(const TWin32Handle&) = delete;
    TWin32Handle& operator=(const TWin32Handle&) = delete;
    TWin32Handle(TWin32Handle&& Other) noexcept : H(std::exchange(Other.H, EmptyValue())) {}
    TWin32Handle& operator=(TWin32Handle&& Other) noexcept
    {
        if (this != &Other) {
            Reset();
            H = std::exchange(Other.H, EmptyValue());
        }
        return *this;
    }
    ~TWin32Handle() { Reset(); }

    HANDLE Get() const { return H; }
    // For calls that write a handle through a pointer: the held one is closed first, since
    // overwriting it would leak it.
    HANDLE* Put()
    {
        Reset();
        return &H;
    }
    HANDLE Release() { return std::exchange(H, EmptyValue()); }
    explicit operator bool() const { return H != EmptyValue(); }
    void Reset()
    {
        if (H != EmptyValue())
            CloseHandle(H);
        H = EmptyValue();
    }

private:
    HANDLE H = EmptyValue();
};

inline HANDLE NullHandleValue() { return nullptr; }
inline HANDLE InvalidHandleValue() { return INVALID_HANDLE_VALUE; }

using THandle = TWin32Handle<NullHandleValue>;
using TFileHandle = TWin32Handle<InvalidHandleValue>;

} // namespace CorvelUtils
