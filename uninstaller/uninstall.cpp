#include "uninstaller/uninstall.h"

#include <optional>

#include "core/data_access_refusal.h"
#include "core/folder_access_prompt.h"
#include "core/program_frame.h"
#include "core/remembered_folder.h"
#include "core/word_folder.h"
#include "platform/dialogs.h"
#include "uninstaller/remove_from.h"

namespace {

void ShowRemoved() {
  ShowAlert(
      "已卸载",
      "Veloquin 引用助手已从 Word 中移除，重新打开 Word 后生效。文档中已插入的引用文字会保留。",
      platform::kAlertStyleInformational);
}

}  // namespace

std::int32_t Uninstall() {
  const platform::FileURL word_documents = WordDocumentsURL();
  platform::Error error;
  const auto remembered = RememberedFolder();
  // Access is started on a remembered folder only, never on Word's Documents folder itself.
  platform::SecurityScopedAccess remembered_access(remembered);
  const bool removed = RemoveFrom(remembered ? *remembered : word_documents, &error);
  remembered_access.End();
  if (removed) {
    ShowRemoved();
    return 0;
  }

  // The first attempt's error is not shown: the prompt and the retry decide.
  const auto chosen = AskForFolderAccess(word_documents, "卸载");
  if (!chosen) return 0;
  const auto remove_from_chosen = [&](platform::Error* attempt_error) {
    platform::SecurityScopedAccess chosen_access(chosen);
    return RemoveFrom(*chosen, attempt_error);
  };
  // Where macOS refuses the access itself, the user is shown where to allow it, and may try again
  // in the same run.
  switch (AttemptInChosenFolder(*chosen, word_documents, kUninstallerDisplayName, "卸载",
                                remove_from_chosen, &error)) {
    case DataAccessOutcome::kDone:
      ShowRemoved();
      return 0;
    case DataAccessOutcome::kGaveUp:
      return 1;
    case DataAccessOutcome::kFailed:
      break;
  }
  ShowAlert("卸载失败", error.description.empty() ? "无法修改 Word 插件目录。" : error.description,
            platform::kAlertStyleCritical);
  return 1;
}
