#include "uninstaller/uninstall.h"

#include <optional>

#include "core/folder_access_prompt.h"
#include "core/program_frame.h"
#include "core/remembered_folder.h"
#include "core/word_folder.h"
#include "platform/dialogs.h"
#include "platform/file_manager.h"

namespace {

// Runs RemoveFrom on `folder` inside security-scoped access to it, ended right after.
bool RemoveWithAccess(const platform::FileURL& folder, platform::Error* error) {
  const bool accessing = platform::StartAccessingSecurityScopedResource(folder);
  const bool removed = RemoveFrom(folder, error);
  if (accessing) platform::StopAccessingSecurityScopedResource(folder);
  return removed;
}

void ShowRemoved() {
  ShowAlert(
      "已卸载",
      "Veloquin 引用助手已从 Word 中移除，重新打开 Word 后生效。文档中已插入的引用文字会保留。",
      platform::kAlertStyleInformational);
}

}  // namespace

bool RemoveFrom(const platform::FileURL& folder, platform::Error* error) {
  platform::Error removal;
  if (platform::RemoveItemAtURL(ManifestTarget(folder), &removal)) return true;
  if (removal.domain == platform::kCocoaErrorDomain &&
      removal.code == platform::kFileNoSuchFileError) {
    return true;
  }
  platform::ReportError(error, removal);
  return false;
}

std::int32_t Uninstall() {
  const platform::FileURL word_documents = WordDocumentsURL();
  platform::Error error;
  const auto remembered = RememberedFolder();
  // Access is started on a remembered folder only, never on Word's Documents folder itself.
  const bool removed =
      remembered ? RemoveWithAccess(*remembered, &error) : RemoveFrom(word_documents, &error);
  if (removed) {
    ShowRemoved();
    return 0;
  }

  // The first attempt's error is not shown: the prompt and the retry decide.
  const auto chosen = AskForFolderAccess(word_documents, "卸载");
  if (!chosen) return 0;
  error = platform::Error{};
  if (RemoveWithAccess(*chosen, &error)) {
    ShowRemoved();
    return 0;
  }
  ShowAlert("卸载失败", error.description.empty() ? "无法修改 Word 插件目录。" : error.description,
            platform::kAlertStyleCritical);
  return 1;
}
