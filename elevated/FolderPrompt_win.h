#pragma once
// The folder the elevated programs ask for at start-up, when the one they were to use is refused.
#include <optional>
#include <string>

namespace CorvelInstaller {

// Its controls, as tests find them.
enum TFolderPromptControlId : int { IdLabelFolderPrompt = 1100, IdEditFolder, IdButtonFolderOK, IdButtonFolderCancel };

// A plain field the person types a folder into: the elevated process shows no
// shell dialog, whose menus (properties, security, delete, "open here") would act with its
// rights. What is typed is checked by the start-up's rules like any other folder. Nothing when
// cancelled.
std::optional<std::wstring> AskForFolder();

} // namespace CorvelInstaller
