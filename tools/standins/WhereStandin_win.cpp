// Stands in for `where /r DIR NAME`, which Wine does not implement: searches DIR
// recursively for files named NAME (letter case ignored) and prints each full path on a
// line, visiting folder entries in sorted order so the first line is predictable.
// Links and junctions are not followed. Exit code 0 when something was found, else 1.
#include "StandinJournal.h"
#include "TextConv.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

std::wstring Lower(std::wstring S)
{
    CharLowerBuffW(S.data(), static_cast<DWORD>(S.size()));
    return S;
}

void Search(const std::wstring& Folder, const std::wstring& LowerName, std::vector<std::wstring>& Found)
{
    WIN32_FIND_DATAW Data;
    const HANDLE Find = FindFirstFileW((Folder + L"*").c_str(), &Data);
    if (Find == INVALID_HANDLE_VALUE)
        return;
    std::vector<WIN32_FIND_DATAW> Entries;
    do {
        const std::wstring Name = Data.cFileName;
        if (Name != L"." && Name != L"..")
            Entries.push_back(Data);
    } while (FindNextFileW(Find, &Data));
    FindClose(Find);
    std::sort(Entries.begin(), Entries.end(),
              [](const auto& A, const auto& B) { return Lower(A.cFileName) < Lower(B.cFileName); });
    for (const auto& E : Entries) {
        if (E.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        if (E.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            Search(Folder + E.cFileName + L"\\", LowerName, Found);
        else if (Lower(E.cFileName) == LowerName)
            Found.push_back(Folder + E.cFileName);
    }
}

void Print(FILE* Stream, const std::wstring& Text)
{
    const std::string Bytes = CorvelUtils::WideToUtf8(Text);
    std::fwrite(Bytes.data(), 1, Bytes.size(), Stream);
}

} // namespace

int wmain(int Argc, wchar_t** Argv)
{
    JournalAppend(L"where", L"args " + OwnCommandLineArguments());
    if (Argc != 4 || Lower(Argv[1]) != L"/r") {
        Print(stderr, L"ERROR: this stand-in only handles: where /r DIR NAME\r\n");
        return 2;
    }
    std::wstring Root = Argv[2];
    if (Root.empty() || Root.back() != L'\\')
        Root += L'\\';
    std::vector<std::wstring> Found;
    Search(Root, Lower(Argv[3]), Found);
    for (const auto& Path : Found)
        Print(stdout, Path + L"\r\n");
    JournalAppend(L"where", L"found " + std::to_wstring(Found.size()));
    if (Found.empty()) {
        Print(stderr, L"INFO: Could not find files for the given pattern(s).\r\n");
        return 1;
    }
    return 0;
}
