/*
 * Keeps the store record as three separate values under one machine-wide key. Reading needs both
 * the size and the checksum, while a lacking version only becomes empty text. Writing stores the
 * checksum last and forgetting deletes it first, so a record that is cut short reads as no record,
 * provided the old one was forgotten before a new one is written.
 */
#include "ApplianceStore_win.h"

#include "TextConv.h"
#include "Win32Handle_win.h"

#include <windows.h>

namespace CorvelUtils {

namespace {

// Must name the same registry view as RRF_SUBKEY_WOW6464KEY in the reader; otherwise a 32-bit
// process would write one key and read another.
constexpr REGSAM MACHINE_VIEW = KEY_WOW64_64KEY;

} // namespace

std::optional<CorvelFacts::TStoreRecord> ReadStoreRecord()
{
    const DWORD View = RRF_SUBKEY_WOW6464KEY;
    CorvelFacts::TStoreRecord Record;
    ULONGLONG Size = 0;
    DWORD Bytes = sizeof Size;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, CorvelFacts::CORVEL_REGISTRY_KEY, CorvelFacts::STORE_SIZE_VALUE,
                     RRF_RT_REG_QWORD | View, nullptr, &Size, &Bytes) != ERROR_SUCCESS)
        return std::nullopt;
    Record.Size = Size;
    auto Text = [&](const wchar_t* Name) -> std::optional<std::wstring> {
        // Room for 255 characters and the terminator. A longer value makes the call fail, which
        // counts as absent.
        wchar_t Buffer[256] = {};
        DWORD Length = sizeof Buffer;
        if (RegGetValueW(HKEY_LOCAL_MACHINE, CorvelFacts::CORVEL_REGISTRY_KEY, Name, RRF_RT_REG_SZ | View, nullptr,
                         Buffer, &Length) != ERROR_SUCCESS)
            return std::nullopt;
        return std::wstring(Buffer);
    };
    const auto Sha = Text(CorvelFacts::STORE_SHA256_VALUE);
    if (!Sha)
        return std::nullopt;
    Record.Sha256 = WideToUtf8(*Sha);
    Record.Version = Text(CorvelFacts::STORE_VERSION_VALUE).value_or(L"");
    return Record;
}

bool WriteStoreRecord(const CorvelFacts::TStoreRecord& Record)
{
    TRegistryKey Key;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, CorvelFacts::CORVEL_REGISTRY_KEY, 0, nullptr, 0,
                        KEY_SET_VALUE | MACHINE_VIEW, nullptr, Key.Put(), nullptr) != ERROR_SUCCESS)
        return false;
    const std::wstring Sha = Utf8ToWide(Record.Sha256);
    const ULONGLONG Size = Record.Size;
    auto SetText = [&](const wchar_t* Name, const std::wstring& Text) {
        // REG_SZ sizes are in bytes and include the terminator: "1.2" is stored as (3 + 1) * 2 = 8
        // bytes.
        return RegSetValueExW(Key.Get(), Name, 0, REG_SZ, reinterpret_cast<const BYTE*>(Text.c_str()),
                              static_cast<DWORD>((Text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    };
    // The && chain stops at the first failed write, so the checksum is written only after the size
    // and version are in place.
    return RegSetValueExW(Key.Get(), CorvelFacts::STORE_SIZE_VALUE, 0, REG_QWORD, reinterpret_cast<const BYTE*>(&Size),
                          sizeof Size) == ERROR_SUCCESS &&
           SetText(CorvelFacts::STORE_VERSION_VALUE, Record.Version) && SetText(CorvelFacts::STORE_SHA256_VALUE, Sha);
}

void ForgetStoreRecord()
{
    TRegistryKey Key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, CorvelFacts::CORVEL_REGISTRY_KEY, 0, KEY_SET_VALUE | MACHINE_VIEW,
                      Key.Put()) != ERROR_SUCCESS)
        return;
    // Results are ignored, so a value that is already gone does not stop the others from being
    // deleted. The key itself stays.
    for (const wchar_t* Value :
         {CorvelFacts::STORE_SHA256_VALUE, CorvelFacts::STORE_SIZE_VALUE, CorvelFacts::STORE_VERSION_VALUE})
        RegDeleteValueW(Key.Get(), Value);
}

} // namespace CorvelUtils
