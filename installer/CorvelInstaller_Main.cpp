/*
 * Runs the installer's wizard window, from its creation through the pages and the installation to
 * the clean-up. Create makes the window and the controls from the layout tables, lets FormCreate
 * prepare the log, the first page and the working folder, and then places everything. Containers
 * hand their controls' messages to HandleChildMessage through the global InstallerForm; the button
 * methods change ActivePage and PageControlChange then sets the buttons for it. The installation
 * runs inside that call, on the window's own thread, while SetNextStatus keeps messages moving.
 * Destroying the window ends in FormDestroy, which posts the quit message.
 */
#include "CorvelInstaller_Main.h"

#include "CorvelUtils.h"
#include "MessageDlg.h"
#include "RcData_win.h"
#include "Resources.h"
#include "TextConv.h"
#include "WorkingFolder.h"

#include <commctrl.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <shlobj.h>
#include <wincodec.h>
#include <windowsx.h>

#include <algorithm>
#include <stdexcept>

namespace CorvelInstaller {

// Set by Create before the controls exist. The container, scroll box and banner procedures reach
// the form through it, as only the top-level window carries the object in its user data. This
// allows one form at a time, and the form has to outlive its windows.
TInstallerForm* InstallerForm = nullptr;

namespace {

const wchar_t* const FORM_CLASS = L"TInstallerForm";
const wchar_t* const CONTAINER_CLASS = L"CorvelContainer";
const wchar_t* const SCROLLBOX_CLASS = L"CorvelScrollBox";
const wchar_t* const BANNER_CLASS = L"CorvelBanner";

constexpr int LINE_SCROLL = 20; // pixels at 96 DPI per arrow click or wheel line

// Edit controls break lines at a carriage return and line feed together, so a line feed that
// stands alone gets its partner: "a\nb" becomes "a\r\nb", and a pair already there stays as it is.
std::wstring NormalizeLineBreaks(const std::wstring& Text)
{
    std::wstring Out;
    // Leaves room for one added character in 32; a text with more line breaks than that merely
    // costs another allocation.
    Out.reserve(Text.size() + Text.size() / 32);
    for (std::size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] == L'\n' && (I == 0 || Text[I - 1] != L'\r'))
            Out += L'\r';
        Out += Text[I];
    }
    return Out;
}

// Decodes a JPEG (or any format WIC knows) held in memory into a 32-bit top-down DIB.
HBITMAP DecodePicture(const void* Data, DWORD Size, int& Width, int& Height)
{
    using CorvelUtils::TComPtr;
    TComPtr<IWICImagingFactory> Factory;
    // COM has to be initialised on this thread already; without it this call fails and there is no
    // picture.
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(Factory.Put()))))
        return nullptr;
    TComPtr<IStream> Stream;
    *Stream.Put() = SHCreateMemStream(static_cast<const BYTE*>(Data), Size);
    TComPtr<IWICBitmapDecoder> Decoder;
    TComPtr<IWICBitmapFrameDecode> Frame;
    TComPtr<IWICFormatConverter> Converter;
    UINT W = 0, H = 0;
    // Each call needs what the one before it made, and the first failure skips the rest. The
    // stream is tested first because SHCreateMemStream reports failure by a null pointer, not by a
    // result code.
    if (!Stream ||
        FAILED(Factory->CreateDecoderFromStream(Stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand, Decoder.Put())) ||
        FAILED(Decoder->GetFrame(0, Frame.Put())) || FAILED(Factory->CreateFormatConverter(Converter.Put())) ||
        FAILED(Converter->Initialize(Frame.Get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr, 0,
                                     WICBitmapPaletteTypeCustom)) ||
        FAILED(Converter->GetSize(&W, &H)))
        return nullptr;
    BITMAPINFO Info{};
    Info.bmiHeader.biSize = sizeof(Info.bmiHeader);
    Info.bmiHeader.biWidth = static_cast<LONG>(W);
    // A negative height makes the bitmap top-down, the order in which CopyPixels delivers the
    // rows; with a positive one the picture would stand on its head.
    Info.bmiHeader.biHeight = -static_cast<LONG>(H);
    Info.bmiHeader.biPlanes = 1;
    Info.bmiHeader.biBitCount = 32;
    void* Bits = nullptr;
    CorvelUtils::TGdiObject<HBITMAP> Bitmap(CreateDIBSection(nullptr, &Info, DIB_RGB_COLORS, &Bits, nullptr, 0));
    // At 32 bits a pixel takes 4 bytes and rows need no padding: 100 by 50 pixels give a stride of
    // 400 and a buffer of 20000 bytes.
    if (!Bitmap || FAILED(Converter->CopyPixels(nullptr, W * 4, W * H * 4, static_cast<BYTE*>(Bits))))
        return nullptr;
    // The size is written only on success, so after a failure the caller's values are as before.
    Width = static_cast<int>(W);
    Height = static_cast<int>(H);
    // Ownership passes to the caller; the form keeps the bitmap for painting and deletes it in
    // FormDestroy.
    return Bitmap.Release();
}

// Does its work on the first call only. The classes are registered by name alone, without the
// procedures of this form: Create and CreateControls put those in place for each window after it
// is made.
void RegisterClasses()
{
    static bool Done = false;
    if (Done)
        return;
    Done = true;
    for (const wchar_t* Name : {FORM_CLASS, CONTAINER_CLASS, SCROLLBOX_CLASS, BANNER_CLASS})
        CorvelUtils::RegisterPlainWindowClass(Name);
}

} // namespace

// The list keeps the line as given; only the copy for the edit control has its line breaks
// adjusted. Before a control is attached, lines are just collected.
void TMemoLines::Add(const std::wstring& S)
{
    Lines.push_back(S);
    if (!Edit)
        return;
    const std::wstring Text = NormalizeLineBreaks(S) + L"\r\n";
    const int End = GetWindowTextLengthW(Edit);
    // An empty selection at the very end turns the replacement into an append, so the text already
    // there need not be read and set again. FALSE keeps the insertion out of the control's undo
    // buffer.
    SendMessageW(Edit, EM_SETSEL, End, End);
    SendMessageW(Edit, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Text.c_str()));
}

// ---------------------------------------------------------------------------------------
// Window creation

void TInstallerForm::Create(int ShowCommand)
{
    RegisterClasses();
    InstallerForm = this;
    const auto& L = InstallerLayout();
    const DWORD Style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    // The design's client size stands in as the window size here; PlaceWindowForDpi sets the final
    // place and size once the DPI is known.
    Window = CreateWindowExW(WS_EX_CONTROLPARENT, FORM_CLASS, L.Caption, Style, L.Left, L.Top, L.ClientWidth,
                             L.ClientHeight, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    if (!Window)
        throw std::runtime_error("The installer window could not be created.");
    // The object goes in before the procedure that reads it. Both come after creation, so messages
    // sent while CreateWindowExW runs, WM_CREATE among them, do not reach HandleMessage.
    SetWindowLongPtrW(Window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(Window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WindowProc));
    // The order matters from here: the fonts need the DPI, the controls need the fonts, and
    // FormCreate needs the controls to write to.
    Dpi = CorvelUtils::DpiOfWindow(Window);
    CreateFonts();
    CreateControls();
    // May end the process, when no working folder can be had; the window has not been shown by
    // then.
    FormCreate();

    CorvelUtils::PlaceWindowForDpi(Window, L.Left, L.Top, L.ClientWidth, L.ClientHeight, Dpi);
    Layout();
    ShowWindow(Window, ShowCommand);
    UpdateWindow(Window);
    SetFocus(Control(IdCheckBoxLicense));
}

// Runs again when the DPI changes. Controls go on using the handles they were given, so a caller
// must send WM_SETFONT to them afterwards, as WM_DPICHANGED does.
void TInstallerForm::CreateFonts()
{
    NormalFont = CorvelUtils::CreateUiFont({}, Dpi);
    BoldFont = CorvelUtils::CreateUiFont({true}, Dpi);
    LinkFont = CorvelUtils::CreateUiFont({false, true}, Dpi);
    LogFont = CorvelUtils::CreateUiFont({false, false, L"Courier", 0, true}, Dpi);
}

// LayoutStack measures with the same choice of font that CreateControls gives the control, so the
// computed heights match what is drawn. A kind with a new font belongs here, not at either of
// those places.
HFONT TInstallerForm::FontFor(TKind Kind) const
{
    switch (Kind) {
    case TKind::BoldLabel:
    case TKind::RadioButton:
        return BoldFont.Get();
    case TKind::LinkLabel:
        return LinkFont.Get();
    case TKind::LogMemo:
        return LogFont.Get();
    default:
        return NormalFont.Get();
    }
}

// Builds the tree of windows: banner, page container and button panel lie in the top-level window,
// one sheet for each page in the page container, and the controls in their sheet. On a scrolling
// page a scroll box and a content window come between the sheet and its controls.
void TInstallerForm::CreateControls()
{
    const auto& L = InstallerLayout();
    const HINSTANCE Instance = GetModuleHandleW(nullptr);
    auto Make = [&](DWORD ExStyle, const wchar_t* Class, const std::wstring& Text, DWORD Style, HWND Parent,
                    int Id) {
        // Position and size are placeholders, since Layout gives the real ones.
        const HWND H = CreateWindowExW(ExStyle, Class, Text.c_str(), Style | WS_CHILD, 0, 0, 10, 10, Parent,
                                       reinterpret_cast<HMENU>(static_cast<INT_PTR>(Id)), Instance, nullptr);
        SendMessageW(H, WM_SETFONT, reinterpret_cast<WPARAM>(NormalFont.Get()), FALSE);
        // Control finds windows by this map, so an identifier may be used once only: a second
        // window with the same one would take the first one's place.
        Controls[Id] = H;
        return H;
    };
    // Replaces the procedure outright instead of chaining to the old one. That suits our own plain
    // classes, whose new procedures end in DefWindowProcW; a system control would lose its
    // behaviour.
    auto AsContainer = [](HWND H, WNDPROC Proc) {
        SetWindowLongPtrW(H, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Proc));
    };

    AsContainer(Make(0, BANNER_CLASS, L"", WS_VISIBLE, Window, IdImageBanner), &BannerProc);
    const HWND Pages = Make(WS_EX_CONTROLPARENT, CONTAINER_CLASS, L"", WS_VISIBLE | WS_CLIPCHILDREN, Window,
                            IdPageControl);
    AsContainer(Pages, &ContainerProc);

    for (const auto& Page : L.Pages) {
        // Sheets are made without WS_VISIBLE: they all lie in the same place, and SetActivePage
        // shows the one that counts.
        const HWND Sheet = Make(WS_EX_CONTROLPARENT, CONTAINER_CLASS, Page.TabCaption, WS_CLIPCHILDREN, Pages, Page.Id);
        AsContainer(Sheet, &ContainerProc);
        HWND Parent = Sheet;
        if (Page.Scrolls) {
            const HWND Box = Make(WS_EX_CONTROLPARENT, SCROLLBOX_CLASS, L"", WS_VISIBLE | WS_VSCROLL | WS_CLIPCHILDREN,
                                  Sheet, IdHyperVScrollBox);
            AsContainer(Box, &ScrollBoxProc);
            ScrollContent = Make(WS_EX_CONTROLPARENT, CONTAINER_CLASS, L"", WS_VISIBLE | WS_CLIPCHILDREN, Box, 0);
            // The content window has no identifier of its own. ScrollContent holds its handle, and
            // the entry under 0 is taken out so that a lookup cannot find it.
            Controls.erase(0);
            AsContainer(ScrollContent, &ContainerProc);
            // With the controls inside the content window, moving that one window scrolls them
            // together.
            Parent = ScrollContent;
        }
        for (const auto& C : Page.Controls) {
            HWND H = nullptr;
            switch (C.Kind) {
            case TKind::Label:
            case TKind::BoldLabel:
                H = Make(0, WC_STATICW, C.Text, WS_VISIBLE | SS_LEFT | SS_NOPREFIX, Parent, C.Id);
                break;
            // SS_NOTIFY makes the static control report clicks; LinkLabelClick would not be called
            // without it.
            case TKind::LinkLabel:
                H = Make(0, WC_STATICW, C.Text, WS_VISIBLE | SS_LEFT | SS_NOPREFIX | SS_NOTIFY, Parent, C.Id);
                break;
            case TKind::Memo:
                H = Make(WS_EX_CLIENTEDGE, WC_EDITW, L"",
                         WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, Parent,
                         C.Id);
                break;
            case TKind::LogMemo:
                // Made without WS_VISIBLE: the log appears when its check box is ticked or when it
                // moves to the completion page.
                H = Make(WS_EX_CLIENTEDGE, WC_EDITW, L"",
                         WS_TABSTOP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL |
                             ES_AUTOHSCROLL,
                         Parent, C.Id);
                // Zero asks for the largest limit the control supports. At the default limit,
                // lines appended to a long log would be cut off.
                SendMessageW(H, EM_SETLIMITTEXT, 0, 0);
                break;
            case TKind::CheckBox:
                H = Make(0, WC_BUTTONW, C.Text, WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX, Parent, C.Id);
                break;
            case TKind::RadioButton:
                // WS_GROUP marks where a set of buttons that exclude one another begins. Only the
                // button selected at the start is a tab stop, so Tab enters the group at the
                // chosen one; HandleChildMessage moves the stop along with the choice.
                H = Make(0, WC_BUTTONW, C.Text,
                         WS_VISIBLE | BS_AUTORADIOBUTTON | (C.StartsGroup ? WS_GROUP : 0) |
                             (C.Selected ? WS_TABSTOP : 0),
                         Parent, C.Id);
                break;
            case TKind::ProgressBar:
                H = Make(0, PROGRESS_CLASSW, L"", WS_VISIBLE | PBS_SMOOTH, Parent, C.Id);
                // The range is counted in steps, so SetNextStatus can use a step's number as the
                // bar's position.
                SendMessageW(H, PBM_SETRANGE32, 0, MAX_STEPS);
                SendMessageW(H, PBM_SETPOS, 0, 0);
                break;
            case TKind::StatusPanel:
                H = Make(0, WC_STATICW, C.Text, WS_VISIBLE | SS_LEFT | SS_CENTERIMAGE | SS_NOPREFIX, Parent, C.Id);
                break;
            }
            // Replaces the normal font that Make gave to the control.
            SendMessageW(H, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(C.Kind)), FALSE);
            if (C.Selected)
                SendMessageW(H, BM_SETCHECK, BST_CHECKED, 0);
        }
    }

    const HWND Panel = Make(WS_EX_CONTROLPARENT, CONTAINER_CLASS, L"", WS_VISIBLE, Window, IdPanelControl);
    AsContainer(Panel, &ContainerProc);
    for (const auto& B : L.Buttons) {
        const HWND H = Make(0, WC_BUTTONW, B.Caption, WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, Panel, B.Id);
        EnableWindow(H, B.EnabledAtStart);
    }

    // One brush serves for the form's whole life, because the log asks for its background again at
    // each painting. FormDestroy deletes it.
    LogBrush = CreateSolidBrush(RGB(0, 0, 0));
    // Has to come before FormCreate, which writes the first lines of the log.
    OutputLines.Attach(Control(IdMemoOutput));
    // The stored layout names the Hyper-V page as the active one; FormCreate overrides it.
    for (std::size_t I = 0; I < L.Pages.size(); ++I)
        if (L.Pages[I].Id == L.StoredActivePage)
            SetActivePage(static_cast<int>(I));
}

// Gives nullptr for an identifier that has no window.
HWND TInstallerForm::Control(TControlId Id) const
{
    const auto It = Controls.find(Id);
    return It == Controls.end() ? nullptr : It->second;
}

bool TInstallerForm::IsChecked(TControlId Id) const
{
    return SendMessageW(Control(Id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TInstallerForm::SetEnabled(TControlId Id, bool Enabled) { EnableWindow(Control(Id), Enabled ? TRUE : FALSE); }

// ---------------------------------------------------------------------------------------
// Layout

int TInstallerForm::LayoutStack(HWND Parent, const std::vector<TStackedControl>& Stack, int Width, int Height)
{
    const auto& L = InstallerLayout();
    auto S = [this](int V) { return CorvelUtils::ScaleForDpi(V, Dpi); };
    const int Margin = S(L.PageMargin), Gap = S(L.StackGap);

    // A height from the layout wins. Otherwise check boxes and radio buttons are measured by the
    // sample "Ag", which makes them one line high whatever their text, and labels by their own
    // text wrapped at width W.
    auto HeightOf = [&](const TStackedControl& C, int W) {
        if (C.Height > 0)
            return S(C.Height);
        const HWND H = Control(C.Id);
        switch (C.Kind) {
        case TKind::CheckBox:
        case TKind::RadioButton:
            return std::max(S(17), CorvelUtils::MeasureTextHeight(H, FontFor(C.Kind), L"Ag", W) + S(4));
        case TKind::Memo:
        case TKind::LogMemo:
            return S(60);
        default:
            return CorvelUtils::MeasureTextHeight(H, FontFor(C.Kind), C.Text, W);
        }
    };

    // Controls pinned to the bottom first, from the bottom up.
    int Bottom = Height - Margin;
    // Going backwards puts the last pinned control lowest. With a height of 400, a margin of 10, a
    // gap of 5 and two controls 20 high, the last one starts at 370, the one before it at 345, and
    // Bottom ends at 340 as the limit for a filling control.
    for (auto It = Stack.rbegin(); It != Stack.rend(); ++It) {
        if (!It->AtBottom)
            continue;
        const int W = Width - S(It->Left) - Margin;
        const int H = HeightOf(*It, W);
        Bottom -= H;
        MoveWindow(Control(It->Id), S(It->Left), Bottom, W, H, TRUE);
        Bottom -= Gap;
    }

    int Y = Margin;
    bool First = true;
    for (const auto& C : Stack) {
        if (C.AtBottom)
            continue;
        const HWND H = Control(C.Id);
        if (GetParent(H) != Parent)
            continue; // moved onto another page
        if (!First)
            Y += Gap;
        Y += S(C.SpaceAbove);
        First = false;
        const int W = Width - S(C.Left) - Margin;
        // A filling control takes what is left down to the pinned ones, and at least 40 scaled
        // pixels when there is hardly room. It belongs last among the unpinned controls, since one
        // placed after it would start beyond Bottom.
        const int Ht = C.FillsRest ? std::max(S(40), Bottom - Y) : HeightOf(C, W);
        MoveWindow(H, S(C.Left), Y, W, Ht, TRUE);
        Y += Ht;
    }
    // The height used, both margins included and pinned controls left out. Only the scrolling page
    // needs it, as the height of its content.
    return Y + Margin;
}

// Computes each position afresh from the design values and the current DPI, so it can be run again
// at will: after a DPI change, or once the log has moved to another page.
void TInstallerForm::Layout()
{
    const auto& L = InstallerLayout();
    auto S = [this](int V) { return CorvelUtils::ScaleForDpi(V, Dpi); };
    auto Place = [&](TControlId Id, const TRect96& R) {
        MoveWindow(Control(Id), S(R.Left), S(R.Top), S(R.Width), S(R.Height), TRUE);
    };
    Place(IdImageBanner, L.Banner);
    Place(IdPageControl, L.PageControl);
    Place(IdPanelControl, L.PanelControl);
    for (const auto& B : L.Buttons)
        Place(B.Id, B.Bounds);

    const int PageW = S(L.PageControl.Width), PageH = S(L.PageControl.Height);
    for (const auto& Page : L.Pages) {
        MoveWindow(Control(Page.Id), 0, 0, PageW, PageH, TRUE);
        if (Page.Scrolls) {
            const HWND Box = Control(IdHyperVScrollBox);
            MoveWindow(Box, 0, 0, PageW, PageH, TRUE);
            // The scroll bar takes its width from the box, so the content is made narrower by that
            // much and its text wraps before the bar.
            const int ContentW = PageW - GetSystemMetrics(SM_CXVSCROLL);
            ScrollContentHeight = LayoutStack(ScrollContent, Page.Controls, ContentW, PageH);
            // Never lower than the page, so the content window fills the box even when the
            // controls need less.
            ScrollContentHeight = std::max(ScrollContentHeight, PageH);
            MoveWindow(ScrollContent, 0, -ScrollPosition, ContentW, ScrollContentHeight, TRUE);
            UpdateScrollBox();
        } else {
            std::vector<TStackedControl> Stack = Page.Controls;
            if (Page.Id == IdTabSheetComplete && LogOnCompletionPage) {
                // Works on a copy of the log's entry, because the layout tables are shared and
                // must keep their values. On the page the log came from, LayoutStack skips it, as
                // its parent no longer matches.
                TStackedControl Log = *FindStacked(L, IdMemoOutput);
                Log.SpaceAbove = 10;
                Stack.push_back(Log);
            }
            LayoutStack(Control(Page.Id), Stack, PageW, PageH);
        }
    }
}

void TInstallerForm::UpdateScrollBox()
{
    const HWND Box = Control(IdHyperVScrollBox);
    RECT R;
    GetClientRect(Box, &R);
    // Windows lets the position run up to the range's end less the page plus one. With content 900
    // high and a box of 400 that is 899 - 400 + 1 = 500, the same limit the clamp below gives.
    SCROLLINFO Info{sizeof(Info), SIF_RANGE | SIF_PAGE | SIF_POS, 0, ScrollContentHeight - 1,
                    static_cast<UINT>(R.bottom), 0, 0};
    ScrollPosition = std::clamp(ScrollPosition, 0, std::max(0, ScrollContentHeight - static_cast<int>(R.bottom)));
    Info.nPos = ScrollPosition;
    SetScrollInfo(Box, SB_VERT, &Info, TRUE);
}

void TInstallerForm::ScrollTo(int Position)
{
    const HWND Box = Control(IdHyperVScrollBox);
    RECT R;
    GetClientRect(Box, &R);
    // Callers may pass a position out of range and leave the limits to this line. Content no
    // higher than the box gives an upper limit of 0.
    ScrollPosition = std::clamp(Position, 0, std::max(0, ScrollContentHeight - static_cast<int>(R.bottom)));
    SetScrollPos(Box, SB_VERT, ScrollPosition, TRUE);
    // The content window moves up by the scroll position, and its controls go with it.
    SetWindowPos(ScrollContent, nullptr, 0, -ScrollPosition, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---------------------------------------------------------------------------------------
// Start-up and end

void TInstallerForm::FormCreate()
{
    std::vector<std::wstring> Arguments;
    int Argc = 0;
    // Entry 0 is the program's path, so the arguments start at 1. If the command line cannot be
    // split, the list stays empty and the installer runs in normal mode.
    if (const CorvelUtils::TLocalMemory<LPWSTR*> Argv(CommandLineToArgvW(GetCommandLineW(), &Argc)); Argv) {
        for (int I = 1; I < Argc; ++I)
            Arguments.emplace_back(Argv.Get()[I]);
    }
    DebugMode = HasDebugOption(Arguments);
    // Has to be set before ChooseWorkingFolder, which uses it to name the folder and as the title
    // of its error message.
    ApplicationName = ApplicationNameFromPath(CorvelUtils::OwnExecutablePath());

    if (DebugMode) {
        SetWindowTextW(Window, (std::wstring(InstallerLayout().Caption) + L" [DEBUG MODE]").c_str());
        OutputLines.Add(L"Info: installer is running in debug mode.");
    } else {
        OutputLines.Add(L"Info: installer is running in normal mode.");
        OutputLines.Add(L"Info: append \"--debug\" to start in debug mode.");
    }
    // The tab strip is never shown: pages change only through the wizard's buttons.
    SetActivePage(static_cast<int>(TPage::License));
    LoadResources();
    ShowWindow(Control(IdMemoOutput), SW_HIDE);
    ChooseWorkingFolder();
}

// A missing resource is passed over: without the picture the banner is a plain area, and without
// the license text its box stays empty.
void TInstallerForm::LoadResources()
{
    CorvelUtils::SetWindowIcons(Window, L"MAINICON");

    if (const auto BannerData = CorvelUtils::RcData(L"BANNERWINDOWS"))
        Banner = DecodePicture(BannerData->data(), static_cast<DWORD>(BannerData->size()), BannerWidth, BannerHeight);

    if (const auto LicenseData = CorvelUtils::RcData(L"LICENSE")) {
        const std::wstring Text = NormalizeLineBreaks(CorvelUtils::AnsiToWide(std::string(*LicenseData)));
        SetWindowTextW(Control(IdMemoLicense), Text.c_str());
    }
}

// Starts with the user's local application data folder and asks for another one as long as there
// is too little space. The loop is left only with enough space or by ending the process; a
// cancelled folder dialog leads back to the question.
void TInstallerForm::ChooseWorkingFolder()
{
    // Does not return: the process ends here directly, without passing through FormDestroy.
    auto Fail = [this] {
        ShowMessage(nullptr, ApplicationName, L"Error : directory for unpacking could not be created");
        ExitProcess(0);
    };
    UnpackPath = WorkingFolderIn(CorvelUtils::LocalAppDataFolder(), ApplicationName);
    if (!CorvelUtils::ForceDirectories(UnpackPath, CorvelUtils::TLinkAtPath::Replace))
        Fail();
    LogProblem(ProtectFolder(UnpackPath));

    while (!HasEnoughFreeSpace(CorvelUtils::AppDiskGetFreeSpace(UnpackPath))) {
        const int Answer = MessageDlg(nullptr, L"no free disk space for temp data! ( 4GB needed )",
                                      L"do you wish to select directory?", {TDialogButton::Yes, TDialogButton::Close});
        if (Answer != IDYES)
            ExitProcess(0);
        BROWSEINFOW Browse{};
        Browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
        PIDLIST_ABSOLUTE Picked = SHBrowseForFolderW(&Browse);
        if (!Picked)
            continue;
        wchar_t Folder[MAX_PATH] = {};
        const bool HavePath = SHGetPathFromIDListW(Picked, Folder);
        // The shell allocated the list and the caller must free it. That happens before the result
        // is looked at, so the way back into the loop frees it as well.
        CoTaskMemFree(Picked);
        if (!HavePath)
            continue;
        UnpackPath = WorkingFolderIn(Folder, ApplicationName);
        if (!CorvelUtils::ForceDirectories(UnpackPath, CorvelUtils::TLinkAtPath::Replace))
            Fail();
        LogProblem(ProtectFolder(UnpackPath));
    }
    LogProblem(DeleteDirectory(UnpackPath, false));
}

// An empty text stands for success, so the results of ProtectFolder and DeleteDirectory can be
// passed in without a test.
void TInstallerForm::LogProblem(const std::wstring& Problem)
{
    if (!Problem.empty())
        OutputLines.Add(L"Error: " + Problem);
}

// Called for WM_DESTROY, which a window receives before its children are destroyed, so a problem
// with the folder can still be written to the log control. In debug mode the working folder is
// left for inspection.
void TInstallerForm::FormDestroy()
{
    if (!DebugMode && !UnpackPath.empty())
        LogProblem(DeleteDirectory(UnpackPath, true));
    if (LogBrush)
        DeleteObject(LogBrush);
    if (Banner)
        DeleteObject(Banner);
    PostQuitMessage(0);
}

// ---------------------------------------------------------------------------------------
// Page flow

void TInstallerForm::SetActivePage(int Index)
{
    const auto& Pages = InstallerLayout().Pages;
    // The clamp keeps the index valid: Next on the last page and Back on the first stay where they
    // are.
    ActivePage = std::clamp(Index, 0, static_cast<int>(Pages.size()) - 1);
    // Only shows and hides the sheets. The buttons still fit the old page until PageControlChange
    // is called.
    for (int I = 0; I < static_cast<int>(Pages.size()); ++I)
        ShowWindow(Control(Pages[I].Id), I == ActivePage ? SW_SHOW : SW_HIDE);
}

// The three buttons are disabled first, and PageControlChange then enables those the new page
// allows. When the new page runs the installation, this call returns only after the run.
void TInstallerForm::ButtonNextClick()
{
    SetEnabled(IdButtonBack, false);
    SetEnabled(IdButtonNext, false);
    SetEnabled(IdButtonCancel, false);
    SetActivePage(ActivePage + 1);
    PageControlChange();
}

void TInstallerForm::ButtonBackClick()
{
    SetEnabled(IdButtonBack, false);
    SetEnabled(IdButtonNext, false);
    SetEnabled(IdButtonCancel, false);
    SetActivePage(ActivePage - 1);
    PageControlChange();
}

// Takes the way of WM_CLOSE, so the button, Esc and the title bar's close box all meet the same
// question in FormCloseQuery.
void TInstallerForm::ButtonCancelClick() { SendMessageW(Window, WM_CLOSE, 0, 0); }

// Whether Cancel is enabled counts as the sign that leaving is possible now; together with the
// page it decides between closing, refusing and asking. After the question, an answer other than
// Yes keeps the wizard open.
bool TInstallerForm::FormCloseQuery()
{
    switch (CloseDecisionFor(static_cast<TPage>(ActivePage), IsWindowEnabled(Control(IdButtonCancel)) != FALSE)) {
    case TCloseDecision::Close:
        return true;
    case TCloseDecision::Refuse:
        return false;
    case TCloseDecision::Ask:
        break;
    }
    return MessageDlg(Window, L"Exit Installer", L"Are you sure you want to cancel the Corvel installation?",
                      {TDialogButton::Yes, TDialogButton::No}) == IDYES;
}

void TInstallerForm::CheckBoxLicenseChange() { SetEnabled(IdButtonNext, IsChecked(IdCheckBoxLicense)); }

void TInstallerForm::CheckBoxOutputChange()
{
    // Once the log has moved to the completion page it stays in view, and the check box no longer
    // governs it.
    if (!LogOnCompletionPage)
        ShowWindow(Control(IdMemoOutput), IsChecked(IdCheckBoxOutput) ? SW_SHOW : SW_HIDE);
}

// Brings the buttons, the log and the focus in line with ActivePage, so it has to follow a page
// change. In a TButtonChange, a part without a value leaves that property of the button as it was.
void TInstallerForm::PageControlChange()
{
    const TPageState State = PageStateFor(static_cast<TPage>(ActivePage), IsChecked(IdCheckBoxLicense), DebugMode);
    auto Apply = [this](TControlId Id, const TButtonChange& Change) {
        const HWND H = Control(Id);
        if (Change.Caption)
            SetWindowTextW(H, Change.Caption->c_str());
        if (Change.Visible)
            ShowWindow(H, *Change.Visible ? SW_SHOW : SW_HIDE);
        if (Change.Enabled)
            EnableWindow(H, *Change.Enabled ? TRUE : FALSE);
    };
    Apply(IdButtonBack, State.Back);
    Apply(IdButtonNext, State.Next);
    Apply(IdButtonCancel, State.Cancel);
    // Happens once. The flag is set before Layout, which reads it to add the log to the completion
    // page's stack; SetParent comes first too, because LayoutStack skips a control that has
    // another parent.
    if (State.ShowsLogOnCompletion && !LogOnCompletionPage) {
        LogOnCompletionPage = true;
        SetParent(Control(IdMemoOutput), Control(IdTabSheetComplete));
        Layout();
        ShowWindow(Control(IdMemoOutput), SW_SHOW);
    }
    // Keep the keyboard focus on an enabled, visible control of the wizard.
    const HWND Focus = GetFocus();
    // The button just pressed was disabled by the page change, and a disabled window receives no
    // keys: Tab and Enter would do nothing until the user clicked somewhere.
    if (!Focus || !IsWindowEnabled(Focus) || !IsWindowVisible(Focus)) {
        for (TControlId Id : {IdButtonNext, IdButtonCancel, IdButtonBack})
            if (IsWindowEnabled(Control(Id)) && IsWindowVisible(Control(Id))) {
                SetFocus(Control(Id));
                break;
            }
    }
    // Stays last, because Installation returns only when the run is over. The buttons and the
    // focus must already be right for the page on which it runs.
    if (State.RunsInstallation)
        Installation();
}

void TInstallerForm::LinkLabelClick(TControlId Id)
{
    // The label's text is itself the address, so what opens is what the page shows.
    wchar_t Address[2048] = {};
    GetWindowTextW(Control(Id), Address, 2048);
    SHELLEXECUTEINFOW Info{};
    Info.cbSize = sizeof(Info);
    // The first flag keeps the shell from showing an error box of its own; the second lets the
    // call finish its work before it returns.
    Info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    Info.hwnd = Window;
    Info.lpVerb = L"open";
    Info.lpFile = Address;
    Info.nShow = SW_SHOWNORMAL;
    ShellExecuteExW(&Info); // a browser that cannot be started changes nothing here
}

// ---------------------------------------------------------------------------------------
// The run

void TInstallerForm::Installation()
{
    // One run for each form: reaching the page again does not start a second one.
    if (InstallationStarted)
        return;
    InstallationStarted = true;
    InstallationBuildIn();
}

void TInstallerForm::InstallationBuildIn()
{
    // The host writes to the same log as the form and reaches the window through these two
    // callbacks, one for a step's status and one that enables Cancel.
    TInstallationHostWin Host(
        OutputLines, [this](int Step, const std::wstring& Status) { SetNextStatus(Step, Status); },
        [this] { SetEnabled(IdButtonCancel, true); });
    // The choices are read once, at this point; changing a radio button later has no effect on the
    // run.
    TInstallationEngine Engine(Host, ReadChoices(), UnpackPath);
    // When the run does not succeed, the wizard stays on this page with the status and the log as
    // they are.
    if (!Engine.Run())
        return;
    if (!Engine.RecommendsReboot())
        ShowWindow(Control(IdLabelRecommendReboot), SW_HIDE);
    // Moves on as a press of Next would. This happens inside the PageControlChange call that
    // started the run, so that call is still open while the next page is set up.
    ButtonNextClick();
}

// The last value of each choice also covers the case that no button of the group is checked.
TInstallationChoices TInstallerForm::ReadChoices() const
{
    TInstallationChoices Choices;
    Choices.Type = IsChecked(IdRadioButtonConfigFull)      ? TInstallationType::Full
                   : IsChecked(IdRadioButtonConfigMinimal) ? TInstallationType::Minimal
                                                           : TInstallationType::None;
    Choices.HyperV = IsChecked(IdRadioButtonHyperVDoNothing) ? THyperVChoice::DoNothing
                     : IsChecked(IdRadioButtonHyperVDisable) ? THyperVChoice::Disable
                                                             : THyperVChoice::ReEnable;
    return Choices;
}

void TInstallerForm::SetNextStatus(int Step, const std::wstring& Status, const CorvelUtils::TStrings* Output)
{
    // A step outside the progress range changes the status text and the log but leaves the bar
    // alone.
    if (IsProgressStep(Step))
        SendMessageW(Control(IdProgressBar), PBM_SETPOS, Step, 0);
    const std::wstring Line = StatusLine(Step, Status);
    SetWindowTextW(Control(IdPanelStatus), Line.c_str());
    OutputLines.Add(Line);
    if (Output) {
        for (std::size_t I = 0; I < Output->Count(); ++I)
            OutputLines.Add(Output->Get(I));
    }
    // Twenty rounds of 100 ms keep each status readable for at least two seconds, with messages
    // handled in between so that the window repaints and answers. What those messages start runs
    // nested inside the installation.
    for (int I = 0; I < 20; ++I) {
        Sleep(100);
        CorvelUtils::ProcessMessages();
    }
}

// ---------------------------------------------------------------------------------------
// Keyboard

void TInstallerForm::MoveRadioSelection(HWND From, int Direction)
{
    // The radio buttons of From's group, in layout order.
    const auto& L = InstallerLayout();
    const int FromId = GetDlgCtrlID(From);
    for (const auto& Page : L.Pages) {
        std::vector<std::vector<TControlId>> Groups;
        for (const auto& C : Page.Controls) {
            if (C.Kind != TKind::RadioButton)
                continue;
            // Groups are cut by the same flag that gave the buttons WS_GROUP, so the arrows move
            // within the set that Windows treats as one. The first radio button opens a group even
            // without the flag.
            if (C.StartsGroup || Groups.empty())
                Groups.emplace_back();
            Groups.back().push_back(C.Id);
        }
        for (const auto& Group : Groups) {
            const auto It = std::find(Group.begin(), Group.end(), FromId);
            if (It == Group.end())
                continue;
            const int N = static_cast<int>(Group.size());
            // In C++ the remainder of a negative number is negative, hence the added N: going up
            // from the first of three gives (-1 % 3 + 3) % 3 = 2, the last button.
            const int Next = ((static_cast<int>(It - Group.begin()) + Direction) % N + N) % N;
            const HWND Target = Control(Group[static_cast<std::size_t>(Next)]);
            SetFocus(Target);
            // The click checks the button and sends BN_CLICKED, on which HandleChildMessage moves
            // the tab stop.
            SendMessageW(Target, BM_CLICK, 0, 0);
            return;
        }
    }
}

// Must see a message before it is dispatched; true means it was used and must go no further. The
// arrows and the wheel come first because IsDialogMessageW would handle the arrows in its own way.
bool TInstallerForm::PreTranslateMessage(MSG& Msg)
{
    if (Msg.message == WM_KEYDOWN &&
        (Msg.wParam == VK_UP || Msg.wParam == VK_DOWN || Msg.wParam == VK_LEFT || Msg.wParam == VK_RIGHT)) {
        wchar_t Class[16] = {};
        GetClassNameW(Msg.hwnd, Class, 16);
        const LONG_PTR Style = GetWindowLongPtrW(Msg.hwnd, GWL_STYLE);
        if (lstrcmpiW(Class, WC_BUTTONW) == 0 && (Style & BS_TYPEMASK) == BS_AUTORADIOBUTTON &&
            IsChild(Window, Msg.hwnd)) {
            MoveRadioSelection(Msg.hwnd, (Msg.wParam == VK_UP || Msg.wParam == VK_LEFT) ? -1 : 1);
            return true;
        }
    }
    if (Msg.message == WM_MOUSEWHEEL && ActivePage == static_cast<int>(TPage::HyperV)) {
        // The wheel scrolls the Hyper-V page wherever the pointer is over it.
        POINT P{GET_X_LPARAM(Msg.lParam), GET_Y_LPARAM(Msg.lParam)};
        RECT R;
        GetWindowRect(Control(IdHyperVScrollBox), &R);
        // Wheel messages carry screen coordinates, and GetWindowRect gives the same, so nothing
        // has to be converted.
        if (PtInRect(&R, P)) {
            SendMessageW(Control(IdHyperVScrollBox), WM_MOUSEWHEEL, Msg.wParam, Msg.lParam);
            return true;
        }
    }
    // Handles Tab, turns Esc into an IDCANCEL command and asks through DM_GETDEFID which button
    // Enter presses; the answers are in HandleMessage and HandleChildMessage.
    return IsDialogMessageW(Window, &Msg) != FALSE;
}

// ---------------------------------------------------------------------------------------
// Window procedures

LRESULT CALLBACK TInstallerForm::WindowProc(HWND H, UINT Msg, WPARAM W, LPARAM L)
{
    auto* Form = reinterpret_cast<TInstallerForm*>(GetWindowLongPtrW(H, GWLP_USERDATA));
    if (!Form)
        return DefWindowProcW(H, Msg, W, L);
    return Form->HandleMessage(Msg, W, L);
}

// Shared by the top-level window and its containers, since a control notifies its direct parent.
// True means that Result is the answer to return; false leaves the message to the default
// handling.
bool TInstallerForm::HandleChildMessage(UINT Msg, WPARAM W, LPARAM L, LRESULT& Result)
{
    switch (Msg) {
    case WM_COMMAND: {
        const int Id = LOWORD(W);
        const int Code = HIWORD(W);
        switch (Id) {
        case IdButtonNext:
            if (Code == BN_CLICKED)
                ButtonNextClick();
            break;
        case IdButtonBack:
            if (Code == BN_CLICKED)
                ButtonBackClick();
            break;
        case IdButtonCancel:
            if (Code == BN_CLICKED)
                ButtonCancelClick();
            break;
        case IdCheckBoxLicense:
            if (Code == BN_CLICKED)
                CheckBoxLicenseChange();
            break;
        case IdCheckBoxOutput:
            if (Code == BN_CLICKED)
                CheckBoxOutputChange();
            break;
        case IdLabelConfigHyperVLinkGreenTurtle:
        case IdLabelConfigHyperVLinkHostOS:
        case IdLabelConfigHyperVLinkTallowen:
        case IdLabelConfigHyperVLinkUSBInstall:
        case IdLabelConfigHyperVLinkCorvelHost:
            if (Code == STN_CLICKED)
                LinkLabelClick(static_cast<TControlId>(Id));
            break;
        case IDOK: {
            // Enter: the default button, when it can be pressed.
            for (TControlId B : {IdButtonNext, IdButtonCancel}) {
                const HWND Button = Control(B);
                if (IsWindowVisible(Button) && IsWindowEnabled(Button)) {
                    SendMessageW(Button, BM_CLICK, 0, 0);
                    break;
                }
            }
            break;
        }
        case IDCANCEL:
            SendMessageW(Window, WM_CLOSE, 0, 0);
            break;
        default:
            if (Code == BN_CLICKED) {
                // A radio button was chosen: only the chosen one of a group is a tab stop.
                const HWND Button = reinterpret_cast<HWND>(L);
                const LONG_PTR Style = GetWindowLongPtrW(Button, GWL_STYLE);
                if ((Style & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
                    // Goes through the siblings of all groups, not just the button's own: in each
                    // group the checked button keeps its tab stop and the others lose it, so each
                    // group remains reachable by Tab.
                    for (HWND Sibling = GetWindow(Button, GW_HWNDFIRST); Sibling;
                         Sibling = GetWindow(Sibling, GW_HWNDNEXT)) {
                        const LONG_PTR S = GetWindowLongPtrW(Sibling, GWL_STYLE);
                        if ((S & BS_TYPEMASK) != BS_AUTORADIOBUTTON)
                            continue;
                        const bool Chosen = SendMessageW(Sibling, BM_GETCHECK, 0, 0) == BST_CHECKED;
                        SetWindowLongPtrW(Sibling, GWL_STYLE, Chosen ? (S | WS_TABSTOP) : (S & ~WS_TABSTOP));
                    }
                }
            }
            break;
        }
        Result = 0;
        return true;
    }
    // A read-only edit control asks with WM_CTLCOLORSTATIC, not WM_CTLCOLOREDIT, so the log and
    // the license text arrive here together with the labels and are told apart by identifier.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT: {
        const HDC Dc = reinterpret_cast<HDC>(W);
        const HWND Child = reinterpret_cast<HWND>(L);
        const int Id = GetDlgCtrlID(Child);
        if (Id == IdMemoOutput) {
            SetTextColor(Dc, RGB(255, 255, 255));
            SetBkColor(Dc, RGB(0, 0, 0));
            // Both colours are needed: the brush fills the control's area, while the background
            // colour lies directly behind the letters.
            Result = reinterpret_cast<LRESULT>(LogBrush);
            return true;
        }
        if (Id == IdMemoLicense) {
            SetBkColor(Dc, GetSysColor(COLOR_WINDOW));
            Result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            return true;
        }
        // The range test, here and for the cursor below, relies on the link labels' identifiers
        // following one another in TControlId with these two as first and last. A new link has to
        // go between them.
        if (Id >= IdLabelConfigHyperVLinkGreenTurtle && Id <= IdLabelConfigHyperVLinkCorvelHost)
            SetTextColor(Dc, GetSysColor(COLOR_ACTIVECAPTION));
        SetBkColor(Dc, GetSysColor(COLOR_BTNFACE));
        Result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        return true;
    }
    // A control's default handling offers this message to its parent first, which is how it
    // arrives here. TRUE stops the control from setting its own class cursor over the hand.
    case WM_SETCURSOR: {
        const int Id = GetDlgCtrlID(reinterpret_cast<HWND>(W));
        if (Id >= IdLabelConfigHyperVLinkGreenTurtle && Id <= IdLabelConfigHyperVLinkCorvelHost) {
            SetCursor(LoadCursorW(nullptr, IDC_HAND));
            Result = TRUE;
            return true;
        }
        return false;
    }
    }
    return false;
}

LRESULT TInstallerForm::HandleMessage(UINT Msg, WPARAM W, LPARAM L)
{
    LRESULT Result = 0;
    if (HandleChildMessage(Msg, W, L, Result))
        return Result;
    switch (Msg) {
    case WM_CLOSE:
        // DestroyWindow sends WM_DESTROY before it returns, so FormDestroy has run by the end of
        // this statement.
        if (FormCloseQuery())
            DestroyWindow(Window);
        return 0;
    case WM_DESTROY:
        FormDestroy();
        return 0;
    // The default button is worked out at each question, so Enter follows the buttons' present
    // state: Next if it can be pressed, else Cancel. 0 says that there is none.
    case DM_GETDEFID:
        for (TControlId B : {IdButtonNext, IdButtonCancel}) {
            const HWND Button = Control(B);
            if (IsWindowVisible(Button) && IsWindowEnabled(Button))
                return MAKELRESULT(B, DC_HASDEFID);
        }
        return 0;
    case WM_DPICHANGED: {
        // New fonts come first, then each control receives its font, and Layout goes last, because
        // it measures text with the new fonts at the new DPI.
        Dpi = HIWORD(W);
        CreateFonts();
        for (const auto& [Id, H] : Controls) {
            const TStackedControl* C = FindStacked(InstallerLayout(), static_cast<TControlId>(Id));
            SendMessageW(H, WM_SETFONT, reinterpret_cast<WPARAM>(C ? FontFor(C->Kind) : NormalFont.Get()), FALSE);
        }
        const RECT* Suggested = reinterpret_cast<const RECT*>(L);
        // Takes the rectangle Windows suggests, which has the size for the new DPI and keeps the
        // window on the monitor that caused the change.
        SetWindowPos(Window, nullptr, Suggested->left, Suggested->top, Suggested->right - Suggested->left,
                     Suggested->bottom - Suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        Layout();
        InvalidateRect(Window, nullptr, TRUE);
        return 0;
    }
    }
    return DefWindowProcW(Window, Msg, W, L);
}

// DefWindowProcW would not pass WM_COMMAND on to the next parent, so containers give these four
// messages straight to the form, however deep they are nested.
LRESULT CALLBACK TInstallerForm::ContainerProc(HWND H, UINT Msg, WPARAM W, LPARAM L)
{
    LRESULT Result = 0;
    if (InstallerForm && (Msg == WM_COMMAND || Msg == WM_CTLCOLORSTATIC || Msg == WM_CTLCOLOREDIT ||
                          Msg == WM_SETCURSOR) &&
        InstallerForm->HandleChildMessage(Msg, W, L, Result))
        return Result;
    return DefWindowProcW(H, Msg, W, L);
}

LRESULT CALLBACK TInstallerForm::ScrollBoxProc(HWND H, UINT Msg, WPARAM W, LPARAM L)
{
    TInstallerForm* Form = InstallerForm;
    if (Form) {
        const int Line = CorvelUtils::ScaleForDpi(LINE_SCROLL, Form->Dpi);
        RECT R;
        GetClientRect(H, &R);
        switch (Msg) {
        case WM_VSCROLL: {
            int Pos = Form->ScrollPosition;
            // A code without a case, such as SB_ENDSCROLL, leaves Pos unchanged, and ScrollTo sets
            // the same position again.
            switch (LOWORD(W)) {
            case SB_LINEUP:
                Pos -= Line;
                break;
            case SB_LINEDOWN:
                Pos += Line;
                break;
            case SB_PAGEUP:
                Pos -= R.bottom;
                break;
            case SB_PAGEDOWN:
                Pos += R.bottom;
                break;
            case SB_TOP:
                Pos = 0;
                break;
            case SB_BOTTOM:
                // Beyond the last valid position on purpose; ScrollTo cuts it down to the limit.
                Pos = Form->ScrollContentHeight;
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: {
                // The message itself carries only 16 bits of the thumb's position, so the full
                // value is asked from the scroll bar.
                SCROLLINFO Info{};
                Info.cbSize = sizeof(Info);
                Info.fMask = SIF_TRACKPOS;
                GetScrollInfo(H, SB_VERT, &Info);
                Pos = Info.nTrackPos;
                break;
            }
            }
            Form->ScrollTo(Pos);
            return 0;
        }
        case WM_MOUSEWHEEL:
            // A notch of the wheel is WHEEL_DELTA, 120, and moves three lines: 60 pixels at 96
            // DPI. Multiplying before dividing keeps the small turns of fine wheels: 30 gives 30 *
            // 3 * 20 / 120 = 15 pixels. Turning forward is positive and scrolls up.
            Form->ScrollTo(Form->ScrollPosition - GET_WHEEL_DELTA_WPARAM(W) * 3 * Line / WHEEL_DELTA);
            return 0;
        }
    }
    return ContainerProc(H, Msg, W, L);
}

LRESULT CALLBACK TInstallerForm::BannerProc(HWND H, UINT Msg, WPARAM W, LPARAM L)
{
    TInstallerForm* Form = InstallerForm;
    if (Msg == WM_PAINT && Form) {
        PAINTSTRUCT Paint;
        const HDC Dc = BeginPaint(H, &Paint);
        RECT R;
        GetClientRect(H, &R);
        // Covers the strips beside or above the picture, and the whole area when there is no
        // picture.
        FillRect(Dc, &R, GetSysColorBrush(COLOR_BTNFACE));
        if (Form->Banner && Form->BannerWidth > 0 && Form->BannerHeight > 0) {
            // Stretched to fit, keeping the picture's proportions, centred.
            const double Scale = std::min(double(R.right) / Form->BannerWidth, double(R.bottom) / Form->BannerHeight);
            // The smaller ratio decides, so nothing is cut off: a picture of 1200 by 400 in an
            // area of 600 by 100 is scaled by 0.25 to 300 by 100 and starts 150 from the left.
            const int W2 = int(Form->BannerWidth * Scale + 0.5), H2 = int(Form->BannerHeight * Scale + 0.5);
            const HDC Memory = CreateCompatibleDC(Dc);
            const HGDIOBJ Old = SelectObject(Memory, Form->Banner);
            SetStretchBltMode(Dc, HALFTONE);
            // Windows requires the brush origin to be set again after HALFTONE is chosen, or the
            // brush may be misaligned.
            SetBrushOrgEx(Dc, 0, 0, nullptr);
            StretchBlt(Dc, (R.right - W2) / 2, (R.bottom - H2) / 2, W2, H2, Memory, 0, 0, Form->BannerWidth,
                       Form->BannerHeight, SRCCOPY);
            // The picture has to leave the memory context before that is deleted; the form keeps
            // it for the next painting.
            SelectObject(Memory, Old);
            DeleteDC(Memory);
        }
        EndPaint(H, &Paint);
        return 0;
    }
    return DefWindowProcW(H, Msg, W, L);
}

} // namespace CorvelInstaller
