#include "DesktopShell_win.h"

#include "Processes_win.h"
#include "MessageDlg_win.h"
#include "ProductFacts.h"
#include "Win32Handle_win.h"

#include <windows.h>
#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>
#include <memory>

namespace CorvelInstaller {

using CorvelUtils::TComPtr;

namespace {

// A BSTR owned for the length of a call.
class TBString {
public:
    explicit TBString(const std::wstring& Text) : S(SysAllocStringLen(Text.data(), static_cast<UINT>(Text.size()))) {}
    ~TBString() { SysFreeString(S); }
    TBString(const TBString&) = delete;
    TBString& operator=(const TBString&) = delete;
    BSTR Get() const { return S; }

private:
    BSTR S;
};

} // namespace

namespace {

bool AskTheDesktopShell(const std::wstring& Address)
{
    // The desktop folder's view of the running Explorer, and from it the shell's automation
    // object, whose ShellExecute runs in Explorer's process with Explorer's token.
    TComPtr<IShellWindows> Windows;
    if (FAILED(CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_PPV_ARGS(Windows.Put()))))
        return false;
    VARIANT Location{};
    VariantInit(&Location);
    V_VT(&Location) = VT_I4;
    V_I4(&Location) = CSIDL_DESKTOP;
    VARIANT Empty{};
    VariantInit(&Empty);
    long Hwnd = 0;
    TComPtr<IDispatch> Desktop;
    if (Windows->FindWindowSW(&Location, &Empty, SWC_DESKTOP, &Hwnd, SWFO_NEEDDISPATCH, Desktop.Put()) != S_OK ||
        !Desktop)
        return false;
    TComPtr<IServiceProvider> Services;
    TComPtr<IShellBrowser> Browser;
    TComPtr<IShellView> View;
    TComPtr<IDispatch> Background;
    TComPtr<IShellFolderViewDual> FolderView;
    TComPtr<IDispatch> Application;
    TComPtr<IShellDispatch2> Shell;
    if (FAILED(Desktop->QueryInterface(IID_PPV_ARGS(Services.Put()))) ||
        FAILED(Services->QueryService(SID_STopLevelBrowser, IID_PPV_ARGS(Browser.Put()))) ||
        FAILED(Browser->QueryActiveShellView(View.Put())) ||
        FAILED(View->GetItemObject(SVGIO_BACKGROUND, IID_PPV_ARGS(Background.Put()))) ||
        FAILED(Background->QueryInterface(IID_PPV_ARGS(FolderView.Put()))) ||
        FAILED(FolderView->get_Application(Application.Put())) ||
        FAILED(Application->QueryInterface(IID_PPV_ARGS(Shell.Put()))))
        return false;
    const TBString File(Address), Verb(L"open");
    VARIANT Arguments{}, Folder{}, VerbValue{}, Show{};
    VariantInit(&Arguments);
    VariantInit(&Folder);
    VariantInit(&VerbValue);
    V_VT(&VerbValue) = VT_BSTR;
    V_BSTR(&VerbValue) = Verb.Get();
    VariantInit(&Show);
    V_VT(&Show) = VT_INT;
    V_INT(&Show) = SW_SHOWNORMAL;
    return SUCCEEDED(Shell->ShellExecute(File.Get(), Arguments, Folder, VerbValue, Show));
}

} // namespace

bool OpenAsDesktopUser(const std::wstring& Address, unsigned TimeoutMs, const std::function<void()>& Pump)
{
    // 0: asking, 1: opened, 2: could not. A shell that never answers keeps its thread, not us.
    auto State = std::make_shared<std::atomic<int>>(0);
    const bool Asking = CorvelUtils::RunDetached([State, Address] {
        const bool Com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
        const bool Opened = AskTheDesktopShell(Address);
        if (Com)
            CoUninitialize();
        State->store(Opened ? 1 : 2);
    });
    if (!Asking)
        return false;
    const ULONGLONG Until = GetTickCount64() + TimeoutMs;
    while (State->load() == 0 && GetTickCount64() < Until) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        if (Pump)
            Pump();
    }
    return State->load() == 1;
}

void OpenForTheUser(HWND Owner, const std::wstring& Address, CorvelUtils::TStrings& Log)
{
    // A browser or a folder window must not start with the installer's administrator rights.
    if (OpenAsDesktopUser(Address, 5000, [] { CorvelUtils::ProcessMessages(); })) {
        Log.Add(L"Info: the desktop's shell opened " + Address + L".");
        return;
    }
    Log.Add(L"Info: no desktop shell opened " + Address + L"; it is shown instead.");
    CorvelWindowKit::ShowMessage(Owner, CorvelFacts::INSTALLER_TITLE,
                                 L"Please open this address yourself:\r\n\r\n" + Address);
}

} // namespace CorvelInstaller
