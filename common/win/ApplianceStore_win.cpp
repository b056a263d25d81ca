/*
 * Keeps the appliance store's record as three values of one registry key: size, version and
 * SHA-256. The SHA-256 doubles as the mark of a complete record: WriteStoreRecord sets it last,
 * ForgetStoreRecord deletes it first, and ReadStoreRecord reports no record without it. An
 * interruption during either change to an otherwise empty or complete record therefore leaves
 * nothing that reads as whole. All three functions use the 64-bit registry view.
 */
#include "ApplianceStore_win.h"

#include "Text_win.h"
#include "TextConv.h"
#include "Win32Handle_win.h"

#include <windows.h>

namespace CorvelUtils {

namespace {

// RegCreateKeyExW and RegOpenKeyExW take the view as this access flag, RegGetValueW as
// RRF_SUBKEY_WOW6464KEY. Both must name the same view, or a 32-bit program would write one key and
// read another.
constexpr REGSAM MACHINE_VIEW = KEY_WOW64_64KEY;

} // namespace

std::optional<CorvelFacts::TStoreRecord> ReadStoreRecord()
{
    const DWORD View = RRF_SUBKEY_WOW6464KEY;
    CorvelFacts::TStoreRecord Record;
    ULONGLONG Size = 0;
    DWORD Bytes = sizeof Size;
    // The type filter makes a value of another type fail like an absent one.
    if (RegGetValueW(HKEY_LOCAL_MACHINE, CorvelFacts::CORVEL_REGISTRY_KEY, CorvelFacts::STORE_SIZE_VALUE,
                     RRF_RT_REG_QWORD | View, nullptr, &Size, &Bytes) != ERROR_SUCCESS)
        return std::nullopt;
    Record.Size = Size;
    auto Text = [&](const wchar_t* Name) -> std::optional<std::wstring> {
        // A text that does not fit in 256 characters with its null makes the call fail and so
        // counts as absent. RegGetValueW makes sure that what it returns is null-terminated.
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
    // The version is optional: without it the record still counts, with an empty version.
    Record.Version = Text(CorvelFacts::STORE_VERSION_VALUE).value_or(L"");
    return Record;
}

// Call ForgetStoreRecord before writing over an older record. Otherwise the old SHA-256 would
// stand beside the new size if a later write failed.
std::wstring WriteStoreRecord(const CorvelFacts::TStoreRecord& Record)
{
    const std::wstring Where = std::wstring(L"HKLM\\") + CorvelFacts::CORVEL_REGISTRY_KEY;
    TRegistryKey Key;
    if (const LSTATUS Made = RegCreateKeyExW(HKEY_LOCAL_MACHINE, CorvelFacts::CORVEL_REGISTRY_KEY, 0, nullptr, 0,
                                             KEY_SET_VALUE | MACHINE_VIEW, nullptr, Key.Put(), nullptr);
        Made != ERROR_SUCCESS)
        return DescribeWin32Failure("RegCreateKeyExW", static_cast<unsigned long>(Made),
                                    Where + L" could not be opened for the appliance store's record.");
    const std::wstring Sha = Utf8ToWide(Record.Sha256);
    const ULONGLONG Size = Record.Size;
    const auto Set = [&](const wchar_t* Name, DWORD Type, const void* Data, std::size_t Bytes) -> std::wstring {
        const LSTATUS Written =
            RegSetValueExW(Key.Get(), Name, 0, Type, static_cast<const BYTE*>(Data), static_cast<DWORD>(Bytes));
        return Written == ERROR_SUCCESS ? L""
                                        : DescribeWin32Failure("RegSetValueExW", static_cast<unsigned long>(Written),
                                                               Where + L"\\" + Name + L" could not be written.");
    };
    // The SHA-256 last, and only after the rest: a record without it is no record (ReadStoreRecord).
    std::wstring Failed = Set(CorvelFacts::STORE_SIZE_VALUE, REG_QWORD, &Size, sizeof Size);
    // Each step runs only if the one before it succeeded, so Failed keeps the first failure. The
    // size of a REG_SZ is in bytes and includes the null: "1.2" takes (3 + 1) * 2 = 8.
    if (Failed.empty())
        Failed = Set(CorvelFacts::STORE_VERSION_VALUE, REG_SZ, Record.Version.c_str(),
                     (Record.Version.size() + 1) * sizeof(wchar_t));
    if (Failed.empty())
        Failed = Set(CorvelFacts::STORE_SHA256_VALUE, REG_SZ, Sha.c_str(), (Sha.size() + 1) * sizeof(wchar_t));
    return Failed;
}

void ForgetStoreRecord()
{
    TRegistryKey Key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, CorvelFacts::CORVEL_REGISTRY_KEY, 0, KEY_SET_VALUE | MACHINE_VIEW,
                      Key.Put()) != ERROR_SUCCESS)
        return;
    // The results are ignored: a value that is already absent needs no deleting.
    for (const wchar_t* Value :
         {CorvelFacts::STORE_SHA256_VALUE, CorvelFacts::STORE_SIZE_VALUE, CorvelFacts::STORE_VERSION_VALUE})
        RegDeleteValueW(Key.Get(), Value);
}

} // namespace CorvelUtils
