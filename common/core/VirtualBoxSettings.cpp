/*
 * Works out the folder for a user's virtual machines from the text of VirtualBox's global
 * settings. VirtualBoxSettingsFile names the file to read; the caller reads it and hands the
 * outcome to MachineFolderFromSettings as a TSettingsRead. That function picks one attribute out
 * of the XML with a small text search rather than a full parser, resolves its entities, and falls
 * back to the folder below the user's profile when no usable path is found. Nothing here touches
 * the disk.
 */
#include "VirtualBoxSettings.h"

#include "PathText.h"
#include "TextConv.h"

#include <cctype>
#include <cstdint>

namespace CorvelUtils {

namespace {

// XML's five entities and numeric character references; UTF-8 stays as it is.
std::string Unescaped(const std::string& Value)
{
    std::string Text;
    for (std::size_t I = 0; I < Value.size(); ++I) {
        if (Value[I] != '&') {
            Text += Value[I];
            continue;
        }
        const std::size_t End = Value.find(';', I);
        // An ampersand with no semicolon anywhere after it starts no entity; the rest of the value
        // is copied as it stands.
        if (End == std::string::npos) {
            Text += Value.substr(I);
            break;
        }
        const std::string Name = Value.substr(I + 1, End - I - 1);
        if (Name == "amp")
            Text += '&';
        else if (Name == "lt")
            Text += '<';
        else if (Name == "gt")
            Text += '>';
        else if (Name == "quot")
            Text += '"';
        else if (Name == "apos")
            Text += '\'';
        else if (Name.size() > 1 && Name[0] == '#') {
            const bool Hex = Name[1] == 'x' || Name[1] == 'X';
            std::uint32_t Code = 0;
            // The loop stops once Code passes 0x10FFFF, the last Unicode code point, so a long run
            // of digits cannot overflow the 32 bits. For "#xE9" it starts at J = 2 and gets 14 *
            // 16 + 9 = 233, the letter é.
            for (std::size_t J = Hex ? 2 : 1; J < Name.size() && Code <= 0x10FFFF; ++J)
                Code = Code * (Hex ? 16 : 10) +
                       static_cast<std::uint32_t>(std::isdigit(static_cast<unsigned char>(Name[J]))
                                                      ? Name[J] - '0'
                                                      : std::tolower(static_cast<unsigned char>(Name[J])) - 'a' + 10);
            // One wchar_t on Windows holds 16 bits, so a code above 0xFFFF becomes U+FFFD, the
            // replacement character.
            Text += WideToUtf8(std::wstring(1, static_cast<wchar_t>(Code <= 0xFFFF ? Code : 0xFFFD)));
        } else {
            // An unknown entity is kept whole, with its ampersand and semicolon.
            Text += Value.substr(I, End - I + 1);
        }
        // Continues after the semicolon. The text just added is not scanned again, so "&amp;lt;"
        // gives "&lt;" and not "<".
        I = End;
    }
    return Text;
}

// The value of Name="..." in the first element named Element.
std::string AttributeOf(const std::string& Xml, const std::string& Element, const std::string& Name)
{
    for (std::size_t At = Xml.find("<" + Element); At != std::string::npos; At = Xml.find("<" + Element, At + 1)) {
        const std::size_t After = At + 1 + Element.size();
        // The name must end here, or a longer element name that merely begins with Element would
        // match.
        if (After < Xml.size() && !std::isspace(static_cast<unsigned char>(Xml[After])) && Xml[After] != '/' &&
            Xml[After] != '>')
            continue;
        const std::size_t Close = Xml.find('>', After);
        const std::string Tag = Xml.substr(After, Close == std::string::npos ? std::string::npos : Close - After);
        for (std::size_t Found = Tag.find(Name + "="); Found != std::string::npos;
             Found = Tag.find(Name + "=", Found + 1)) {
            // Only white space may stand before the name; otherwise the tail of a longer attribute
            // name would be taken for it.
            if (Found > 0 && !std::isspace(static_cast<unsigned char>(Tag[Found - 1])))
                continue;
            const std::size_t Open = Found + Name.size() + 1;
            if (Open >= Tag.size() || (Tag[Open] != '"' && Tag[Open] != '\''))
                continue;
            // The value ends at the same kind of quote that opened it, so the other kind may occur
            // inside.
            const std::size_t End = Tag.find(Tag[Open], Open + 1);
            return End == std::string::npos ? "" : Unescaped(Tag.substr(Open + 1, End - Open - 1));
        }
        // The first element of that name decides: when it lacks the attribute, later ones are not
        // searched.
        return "";
    }
    return "";
}

} // namespace

std::wstring VirtualBoxSettingsFile(const std::wstring& VBoxUserHome, const std::wstring& UserProfile)
{
    if (!VBoxUserHome.empty())
        return IncludeTrailingPathDelimiter(VBoxUserHome) + L"VirtualBox.xml";
    return IncludeTrailingPathDelimiter(UserProfile) + L".VirtualBox\\VirtualBox.xml";
}

// An unreadable file gives an empty result rather than the default, because the settings may name
// another folder that the caller would then miss. The default is itself empty when UserProfile is.
std::wstring MachineFolderFromSettings(const TSettingsRead& Settings, const std::wstring& UserProfile)
{
    using TState = TSettingsRead::TState;
    const std::wstring Default =
        UserProfile.empty() ? L"" : IncludeTrailingPathDelimiter(UserProfile) + L"VirtualBox VMs";
    if (Settings.State == TState::Unreadable)
        return L"";
    if (Settings.State == TState::Missing)
        return Default;
    // Passes for "D:\VMs" and "\\server\share"; "VMs" and "D:VMs" depend on a current folder and
    // give the default instead.
    const std::wstring Named = Utf8ToWide(AttributeOf(Settings.Text, "SystemProperties", "defaultMachineFolder"));
    // Only a whole path counts; VirtualBox writes nothing else there.
    const bool Whole = (Named.size() >= 3 && Named[1] == L':' && (Named[2] == L'\\' || Named[2] == L'/')) ||
                       Named.rfind(L"\\\\", 0) == 0;
    return Whole ? ExcludeTrailingPathDelimiter(Named) : Default;
}

} // namespace CorvelUtils
