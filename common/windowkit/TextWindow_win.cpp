#include "TextWindow_win.h"

#include "TableWindow_win.h"

namespace CorvelWindowKit {

namespace {

enum : int { IdLabelTextHeading = 1, IdMemoText, IdButtonTextOK };

const wchar_t* const TEXT_FORM_CLASS = L"TTextForm";

// The heading names the text for a screen reader, which stands right after it.
// clang-format off
TWindowLayout TextLayout(const wchar_t* Title)
{
    return {
        {TEXT_FORM_CLASS, Title, 600, 440, L"MAINICON"}, true, 320, 220, {10, 10, 0},
        {
            {IdLabelTextHeading, L"LabelTextHeading", TKind::BoldLabel, L"", 10, 0, 0, false, false, false, false, 0},
            {IdMemoText, L"MemoText", TKind::Memo, L"", 10, 0, 0, true, false, false, false, 0},
            {IdButtonTextOK, L"ButtonTextOK", TKind::Button, L"OK", 10, 0, 30, false, true, false, true, 0},
        }};
}
// clang-format on

class TTextForm final : public TTableWindow {
public:
    TTextForm(const TWindowLayout& Layout, const std::wstring& Heading, const std::wstring& Text)
        : TTableWindow(Layout), Heading(Heading), Text(Text)
    {
    }

protected:
    void FormCreate() override
    {
        SetWindowTextW(Control(IdLabelTextHeading), Heading.c_str());
        SetWindowTextW(Control(IdMemoText), Text.c_str());
        LayoutControls();
    }
    void OnCommand(int Id) override
    {
        if (Id == IdButtonTextOK || Id == IDCANCEL)
            EndModal();
    }

private:
    std::wstring Heading, Text;
};

} // namespace

void ShowTextWindow(const wchar_t* Title, const std::wstring& Heading, const std::wstring& Text)
{
    const TWindowLayout Layout = TextLayout(Title);
    TTextForm Form(Layout, Heading, Text);
    Form.Create(nullptr);
    ShowWindow(Form.Handle(), SW_SHOW);
    SetForegroundWindow(Form.Handle());
    SetFocus(Form.Control(IdButtonTextOK));
    Form.RunModal();
    DestroyWindow(Form.Handle());
}

} // namespace CorvelWindowKit
