#include "core/folder_access_prompt.h"

#include "core/program_frame.h"
#include "core/word_folder.h"
#include "platform/dialogs.h"
#include "platform/file_manager.h"
#include "platform/uuid.h"

namespace {

// Puts `value` in place of each "%@" of `format`.
std::string Formatted(const std::string& format, const std::string& value) {
  std::string text;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format.compare(i, 2, "%@") == 0) {
      text += value;
      ++i;
    } else {
      text += format[i];
    }
  }
  return text;
}

}  // namespace

std::optional<platform::FileURL> AskForFolderAccess(const platform::FileURL& folder,
                                                    const std::string& button_title) {
  const platform::FileURL shortcut = platform::URLByAppendingPathComponent(
      platform::TemporaryDirectory(), kFolderShortcutPrefix + platform::NewUUIDString(), true);
  const bool linked = platform::CreateSymbolicLinkAtURL(shortcut, folder);

  BecomeVisible();
  platform::OpenPanel panel;
  panel.title = Formatted("%@ Veloquin 引用助手", button_title);
  panel.message =
      Formatted("点击“%@”即可自动完成。macOS 要求确认一次对 Word 插件目录的访问，请保持当前位置。",
                button_title);
  panel.prompt = button_title;
  panel.directory = linked ? shortcut : folder;
  panel.can_choose_directories = true;
  panel.can_choose_files = false;
  panel.allows_multiple_selection = false;
  panel.can_create_directories = false;

  std::optional<platform::FileURL> chosen;
  const long response = platform::RunOpenPanelModal(panel, &chosen);
  if (linked) gFolderShortcut = shortcut;

  if (response != platform::kModalResponseOK || !chosen) return std::nullopt;
  if (IsWordDocuments(chosen)) return chosen;
  ShowAlert("目录不正确", "请不要切换目录，保持默认位置并重新运行。", platform::kAlertStyleWarning);
  return std::nullopt;
}

namespace {

// Replaces every `from` in `text` that ends a path or goes on into it (followed by "/" or the
// closing quotation mark) with `to`.
std::string WithPathReplaced(std::string text, const std::string& from, const std::string& to) {
  for (const std::string end : {"/", "”"}) {
    const std::string old_piece = from + end;
    const std::string new_piece = to + end;
    for (std::size_t at = text.find(old_piece); at != std::string::npos;
         at = text.find(old_piece, at + new_piece.size())) {
      text.replace(at, old_piece.size(), new_piece);
    }
  }
  return text;
}

}  // namespace

bool IsPathInside(const std::string& path, const std::string& folder) {
  if (folder.empty()) return false;
  if (path == folder) return true;
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

platform::Error ErrorToldWithFolder(platform::Error error, const platform::FileURL& chosen,
                                    const platform::FileURL& folder) {
  const std::string from = platform::URLPath(chosen);
  const std::string to = platform::URLPath(folder);
  if (from.empty() || from == to) return error;
  error.description = WithPathReplaced(error.description, from, to);
  if (IsPathInside(error.file_path, from)) error.file_path.replace(0, from.size(), to);
  return error;
}
