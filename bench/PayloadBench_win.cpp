// Extracting payloads the way the installer does it: a 170 MB resource through a stream over
// the loaded image, and a 1 GB appliance appended behind the image, each next to the plainest
// copy of the same bytes in the same run. Prints Markdown table rows.
//   payload_bench.exe             makes a copy of itself with 1 GB appended and runs it
//   payload_bench.exe --measure   (that copy) measures
#include "Sha256_win.h"
#include "BenchSupport_win.h"
#include "Files_win.h"
#include "RcData_win.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace CorvelUtils;
using namespace Bench;

namespace {

constexpr std::int64_t MiB = 1 << 20;
constexpr std::int64_t APPENDED = 1024 * MiB;
const std::wstring FOLDER = L"C:\\corvel-bench\\";

std::wstring Self()
{
    wchar_t P[MAX_PATH];
    return std::wstring(P, GetModuleFileNameW(nullptr, P, MAX_PATH));
}

void WriteBlocks(HANDLE Out, const char* Data, std::int64_t Size)
{
    DWORD W;
    for (std::int64_t Done = 0; Done < Size; Done += MiB)
        WriteFile(Out, Data + Done, DWORD(std::min(MiB, Size - Done)), &W, nullptr);
}

double PlainFromMemory(const void* Data, std::int64_t Size, const std::wstring& To)
{
    const double T0 = Now();
    const HANDLE Out = CreateFileW(To.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    WriteBlocks(Out, static_cast<const char*>(Data), Size);
    CloseHandle(Out);
    return Now() - T0;
}

// A copy must keep up with a plain copy; a copy that also hashes is paced by the hash, and its
// speed is reported (the memory goal still holds).
void Row(const char* What, std::int64_t Bytes, double Ours, double Plain, const TSaveMeasure& Memory,
         bool HashPaced = false)
{
    const double OursRate = Bytes / double(MiB) / Ours, PlainRate = Bytes / double(MiB) / Plain;
    const bool MemoryMet = Memory.ExtraPrivate <= 4 * MiB && Memory.ExtraHostAnon <= 4 * MiB;
    const bool Met = (HashPaced || OursRate >= 0.8 * PlainRate) && MemoryMet;
    std::printf("| %s | %.0f MiB/s | %.0f MiB/s plain copy | %.2f | %.1f MiB private, %.1f MiB host RssAnon | %s |\n",
                What, OursRate, PlainRate, OursRate / PlainRate, Memory.ExtraPrivate / double(MiB),
                Memory.ExtraHostAnon / double(MiB), Met ? (HashPaced ? "reported (memory met)" : "met") : "NOT MET");
}

int Measure()
{
    const auto Payload = CorvelUtils::RcData(L"BIGPAYLOAD");
    if (!Payload)
        return 1;
    const void* Data = Payload->data();
    const std::int64_t Size = static_cast<std::int64_t>(Payload->size());

    // Memory first, before earlier copies leave freed blocks to reuse.
    TBytesStream ForMemory(Data, static_cast<std::size_t>(Size));
    const TSaveMeasure ResourceMemory = MeasureSave(ForMemory, FOLDER + L"resource.bin", true);
    double Ours = 1e9, Plain = 1e9;
    // A copy takes a tenth of a second: more rounds keep the page cache's hiccups out.
    TakingTurns(
        10, [&] { Plain = std::min(Plain, PlainFromMemory(Data, Size, FOLDER + L"plain.bin")); },
        [&] {
            TBytesStream Resource(Data, static_cast<std::size_t>(Size));
            Ours = std::min(Ours, MeasureSave(Resource, FOLDER + L"resource.bin", false).Seconds);
        });
    Row("resource (170 MB) to file, in place", Size, Ours, Plain, ResourceMemory);

    TFileStream ForApplianceMemory(Self());
    ForApplianceMemory.Seek(ForApplianceMemory.Size() - APPENDED);
    const TSaveMeasure ApplianceMemory = MeasureSave(ForApplianceMemory, FOLDER + L"appliance.ova", true);
    Ours = Plain = 1e9;
    TakingTurns(
        4,
        [&] {
            const std::int64_t Length = TFileStream(Self()).Size();
            Plain = std::min(Plain, PlainFileCopy(Self(), Length - APPENDED, FOLDER + L"plain.bin"));
        },
        [&] {
            TFileStream Exe(Self());
            Exe.Seek(Exe.Size() - APPENDED);
            Ours = std::min(Ours, MeasureSave(Exe, FOLDER + L"appliance.ova", false).Seconds);
        });
    Row("appended appliance (1 GiB) to file", APPENDED, Ours, Plain, ApplianceMemory);

    // As the installer copies it: through a window onto the appliance, hashed in the same pass.
    auto HashedSave = [&](bool Memory) {
        TFileStream Exe(Self());
        CorvelUtils::TSha256 Sha;
        CorvelUtils::TWindowStream Appliance(Exe, Exe.Size() - APPENDED, APPENDED,
                                             [&](const void* D, std::size_t N) { Sha.Update(D, N); });
        const TSaveMeasure M = MeasureSave(Appliance, FOLDER + L"appliance.ova", Memory);
        Sha.HexDigest();
        return M;
    };
    const TSaveMeasure HashedMemory = HashedSave(true);
    Ours = Plain = 1e9;
    TakingTurns(
        4,
        [&] {
            const std::int64_t Length = TFileStream(Self()).Size();
            Plain = std::min(Plain, PlainFileCopy(Self(), Length - APPENDED, FOLDER + L"plain.bin"));
        },
        [&] { Ours = std::min(Ours, HashedSave(false).Seconds); });
    Row("appended appliance (1 GiB) to file with its SHA-256 (CNG), one pass", APPENDED, Ours, Plain, HashedMemory,
        true);
    for (const wchar_t* F : {L"resource.bin", L"plain.bin", L"appliance.ova"})
        DeleteFileW((FOLDER + F).c_str());
    return 0;
}

} // namespace

int wmain(int Argc, wchar_t** Argv)
{
    if (Argc > 1 && std::wstring(Argv[1]) == L"--measure")
        return Measure();
    CreateDirectoryW(FOLDER.c_str(), nullptr);
    const std::wstring Copy = FOLDER + L"payload_bench_appended.exe";
    CopyFileW(Self().c_str(), Copy.c_str(), FALSE);
    const HANDLE Out = CreateFileW(Copy.c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    std::vector<char> Block(MiB);
    for (std::size_t I = 0; I < Block.size(); ++I)
        Block[I] = char(I * 31 + 7);
    DWORD W;
    for (std::int64_t Done = 0; Done < APPENDED; Done += MiB)
        WriteFile(Out, Block.data(), MiB, &W, nullptr);
    CloseHandle(Out);
    STARTUPINFOW Si{};
    Si.cb = sizeof Si;
    PROCESS_INFORMATION Pi{};
    std::wstring Line = L"\"" + Copy + L"\" --measure";
    if (!CreateProcessW(Copy.c_str(), Line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &Si, &Pi))
        return 1;
    WaitForSingleObject(Pi.hProcess, INFINITE);
    CloseHandle(Pi.hProcess);
    CloseHandle(Pi.hThread);
    DeleteFileW(Copy.c_str());
    RemoveDirectoryW(FOLDER.c_str());
    return 0;
}
