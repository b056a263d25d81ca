#include "WizardLogic.h"

#include <string_view>
#include "TextConv.h"
#include "PathText.h"

namespace CorvelInstaller {

bool HasDebugOption(const std::vector<std::wstring>& Arguments)
{
    for (const auto& Arg : Arguments) {
        if (Arg.size() < 2 || Arg[0] != L'-')
            continue;
        std::wstring Rest = Arg.substr(1);
        if (!Rest.empty() && Rest[0] == L'-') {
            Rest.erase(0, 1);
            if (const auto Eq = Rest.find(L'='); Eq != std::wstring::npos)
                Rest.resize(Eq);
        }
        if (Rest == COMMANDLINE_OPTION_DEBUG)
            return true;
    }
    return false;
}

TPageState PageStateFor(TPage Page, bool LicenseTicked, bool DebugMode)
{
    TPageState S;
    switch (Page) {
    case TPage::License:
        S.Next = {LicenseTicked, std::nullopt, L"Next >"};
        S.Cancel = {true, std::nullopt, std::nullopt};
        break;
    case TPage::Configuration:
        S.Back = {true, std::nullopt, std::nullopt};
        S.Next = {true, std::nullopt, L"Next >"};
        S.Cancel = {true, std::nullopt, std::nullopt};
        break;
    case TPage::HyperV:
        S.Back = {true, std::nullopt, std::nullopt};
        S.Next = {true, std::nullopt, L"Execute"};
        S.Cancel = {true, std::nullopt, std::nullopt};
        break;
    case TPage::Installation:
        S.Next = {std::nullopt, std::nullopt, L"Execute"};
        S.RunsInstallation = true;
        break;
    case TPage::Complete:
        S.Back = {std::nullopt, false, std::nullopt};
        S.Next = {std::nullopt, false, std::nullopt};
        S.Cancel = {true, std::nullopt, L"Finish"};
        S.ShowsLogOnCompletion = DebugMode;
        break;
    }
    return S;
}

unsigned StatusPauseSliceMs(const std::wstring& Setting)
{
    const auto Asked = CorvelUtils::ParseMilliseconds(Setting, STATUS_PAUSE_SLICES * 100);
    return Asked ? *Asked / STATUS_PAUSE_SLICES : 100;
}

TCloseDecision CloseDecisionFor(TPage Page, bool CancelEnabled)
{
    if (Page == TPage::Complete)
        return TCloseDecision::Close;
    if (!CancelEnabled)
        return TCloseDecision::Refuse;
    return TCloseDecision::Ask;
}

bool HasCmdSpecialCharacter(const std::wstring& Path)
{
    return Path.find_first_of(CMD_SPECIAL_CHARACTERS) != std::wstring::npos;
}

std::int64_t NeededFreeBytes(std::int64_t ApplianceSize)
{
    return ApplianceSize + PAYLOAD_MARGIN > FOUR_GIB ? ApplianceSize + PAYLOAD_MARGIN : FOUR_GIB;
}

std::wstring SpaceQuestionTitle(std::int64_t Needed)
{
    if (Needed <= FOUR_GIB)
        return SPACE_QUESTION_TITLE;
    const std::int64_t GiB = 1LL << 30;
    return L"no free disk space for temp data! ( " + CorvelUtils::DecimalText((Needed + GiB - 1) / GiB) +
           L"GB needed )";
}

TSpaceQuestion SpaceQuestionFor(std::int64_t FreeBytes, bool PickedFolder, std::int64_t Needed)
{
    if (HasEnoughFreeSpace(FreeBytes, Needed))
        return TSpaceQuestion::None;
    return PickedFolder && FreeBytes < 0 ? TSpaceQuestion::CannotMeasure : TSpaceQuestion::TooLittleSpace;
}

std::wstring SpaceQuestionText(TSpaceQuestion Question)
{
    if (Question == TSpaceQuestion::CannotMeasure)
        return L"the free disk space of the selected directory cannot be measured. do you wish to select directory?";
    return L"do you wish to select directory?";
}

std::wstring WorkingFolderSecurity(const std::wstring& UserSid)
{
    // Owner Administrators (O:BA); protected (P), auto-inherited (AI); folders and files below
    // inherit (OICI). 0x1200A9 is FILE_GENERIC_READ | FILE_GENERIC_EXECUTE.
    return L"O:BAD:PAI(A;OICI;FA;;;BA)(A;OICI;FA;;;SY)(A;OICI;0x1200a9;;;" + UserSid + L")";
}

} // namespace CorvelInstaller
