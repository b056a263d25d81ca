/*
 * Lines go to optional callbacks, file before viewer; only those given to Add are kept for replay.
 */
#include "LogSink.h"

namespace CorvelInstaller {

void TLogSink::Add(const std::wstring& S)
{
    Lines.push_back(S);
    if (File)
        File(S);
    if (Viewer)
        Viewer(S);
}

void TLogSink::AddToFileOnly(const std::wstring& S)
{
    if (File)
        File(S);
}

void TLogSink::Show(TWriter NewViewer)
{
    Viewer = std::move(NewViewer);
    // An empty viewer just detaches the old one; a later one gets every kept line again.
    if (Viewer)
        for (const auto& Line : Lines)
            Viewer(Line);
}

} // namespace CorvelInstaller
