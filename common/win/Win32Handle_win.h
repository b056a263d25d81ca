#pragma once
// Move-only owners of Win32 handles and memory. The empty value is part of the type: NULL for
// process, thread, pipe, token, registry and GDI handles, INVALID_HANDLE_VALUE for files and find
// handles.
// Scoped helpers for device contexts, paint cycles and selected GDI objects.
#include <windows.h>
#include <objbase.h>

#include <utility>

namespace CorvelUtils {

// Owns a T whose empty value Empty() gives and which Close releases.
template <class T, T Empty(), auto Close>
class TUniqueResource {
public:
    TUniqueResource() = default;
    explicit TUniqueResource(T H) : H(H) {}
    TUniqueResource(const TUniqueResource&) = delete;
    TUniqueResource& operator=(const TUniqueResource&) = delete;
    TUniqueResource(TUniqueResource&& Other) noexcept : H(std::exchange(Other.H, Empty())) {}
    TUniqueResource& operator=(TUniqueResource&& Other) noexcept
    {
        if (this != &Other) {
            Reset();
            H = std::exchange(Other.H, Empty());
        }
        return *this;
    }
    ~TUniqueResource() { Reset(); }

    T Get() const { return H; }
    T* Put()
    {
        Reset();
        return &H;
    }
    T Release() { return std::exchange(H, Empty()); }
    explicit operator bool() const { return H != Empty(); }
    void Reset(T NewValue = Empty())
    {
        if (H != Empty())
            Close(H);
        H = NewValue;
    }

private:
    T H = Empty();
};

inline HANDLE NullHandleValue() { return nullptr; }
inline HANDLE InvalidHandleValue() { return INVALID_HANDLE_VALUE; }
template <class T>
T NullOf()
{
    return nullptr;
}
template <class T>
void DeleteGdiObject(T Object)
{
    DeleteObject(Object);
}
template <class T>
void FreeLocal(T Memory)
{
    LocalFree(Memory);
}
template <class T>
void FreeCoTaskMemory(T Memory)
{
    CoTaskMemFree(const_cast<void*>(static_cast<const void*>(Memory)));
}

using THandle = TUniqueResource<HANDLE, NullHandleValue, &CloseHandle>;
using TFileHandle = TUniqueResource<HANDLE, InvalidHandleValue, &CloseHandle>;
using TFindHandle = TUniqueResource<HANDLE, InvalidHandleValue, &FindClose>;
// Fonts, bitmaps, brushes.
template <class T>
using TGdiObject = TUniqueResource<T, NullOf<T>, &DeleteGdiObject<T>>;
// Memory the system hands out to be released with LocalFree (SIDs as text, security
// descriptors, argument vectors).
template <class T>
using TLocalMemory = TUniqueResource<T, NullOf<T>, &FreeLocal<T>>;
// Memory the shell and COM hand out to be released with CoTaskMemFree (known-folder paths,
// item ID lists).
template <class T>
using TCoTaskMemory = TUniqueResource<T, NullOf<T>, &FreeCoTaskMemory<T>>;

// The process and thread handles CreateProcessW hands back.
struct TProcessHandles {
    explicit TProcessHandles(const PROCESS_INFORMATION& Info) : Process(Info.hProcess), Thread(Info.hThread) {}
    THandle Process;
    THandle Thread;
};

inline void CloseRegistryKey(HKEY Key) { RegCloseKey(Key); }
// An open registry key (RegOpenKeyExW, RegCreateKeyExW).
using TRegistryKey = TUniqueResource<HKEY, NullOf<HKEY>, &CloseRegistryKey>;

inline void DeleteDcOf(HDC Dc) { DeleteDC(Dc); }
// A memory device context (CreateCompatibleDC).
using TMemoryDc = TUniqueResource<HDC, NullOf<HDC>, &DeleteDcOf>;

// A window's device context from GetDC, released to that window (or the screen's, for none).
class TWindowDc {
public:
    explicit TWindowDc(HWND Window) : Window(Window), Dc(GetDC(Window)) {}
    ~TWindowDc()
    {
        if (Dc)
            ReleaseDC(Window, Dc);
    }
    TWindowDc(const TWindowDc&) = delete;
    TWindowDc& operator=(const TWindowDc&) = delete;
    HDC Get() const { return Dc; }

private:
    HWND Window;
    HDC Dc;
};

// A paint cycle: BeginPaint when made, EndPaint at the end of the scope.
class TPaint {
public:
    explicit TPaint(HWND Window) : Window(Window) { Dc = BeginPaint(Window, &Info); }
    ~TPaint() { EndPaint(Window, &Info); }
    TPaint(const TPaint&) = delete;
    TPaint& operator=(const TPaint&) = delete;
    HDC Get() const { return Dc; }

private:
    HWND Window;
    PAINTSTRUCT Info{};
    HDC Dc = nullptr;
};

// An object selected into a device context until the end of the scope.
class TSelection {
public:
    TSelection(HDC Dc, HGDIOBJ Object) : Dc(Dc), Old(SelectObject(Dc, Object)) {}
    ~TSelection()
    {
        if (Old)
            SelectObject(Dc, Old);
    }
    TSelection(const TSelection&) = delete;
    TSelection& operator=(const TSelection&) = delete;

private:
    HDC Dc;
    HGDIOBJ Old;
};

// Owns one reference to a COM object.
template <class T>
class TComPtr {
public:
    TComPtr() = default;
    TComPtr(const TComPtr&) = delete;
    TComPtr& operator=(const TComPtr&) = delete;
    TComPtr(TComPtr&& Other) noexcept : P(std::exchange(Other.P, nullptr)) {}
    TComPtr& operator=(TComPtr&& Other) noexcept
    {
        if (this != &Other) {
            Reset();
            P = std::exchange(Other.P, nullptr);
        }
        return *this;
    }
    ~TComPtr() { Reset(); }

    T* Get() const { return P; }
    T* operator->() const { return P; }
    T** Put()
    {
        Reset();
        return &P;
    }
    explicit operator bool() const { return P != nullptr; }
    void Reset()
    {
        if (P)
            P->Release();
        P = nullptr;
    }

private:
    T* P = nullptr;
};

} // namespace CorvelUtils
