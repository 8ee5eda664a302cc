#include "core/data_access_refusal.h"

#include <cerrno>

#include "core/folder_access_prompt.h"
#include "core/program_frame.h"
#include "core/word_folder.h"
#include "platform/applications.h"
#include "platform/process.h"

namespace {

// macOS 27 is the first that denies without asking; macOS 14 the first that guards app data.
constexpr int kFirstDenyingMacOS = 27;
constexpr int kFirstGuardingMacOS = 14;

std::string Quoted(const std::string& name) { return "“" + name + "”"; }

}  // namespace

int MacOSMajorVersion() {
  const int major = platform::OperatingSystemVersion().major_version;
  // Built with an SDK older than 26's, a program is told 16 on macOS 26, as it was told 10.16 on
  // macOS 11.
  return major >= 16 && major < 26 ? major + 10 : major;
}

bool MacOSRefusedDataAccess(const platform::FileURL& folder, const platform::Error& error) {
  if (MacOSMajorVersion() < kFirstGuardingMacOS) return false;
  if (error.domain != platform::kCocoaErrorDomain || error.posix_errno != EPERM) return false;
  if (!IsWordDocuments(folder)) return false;
  if (error.file_path.empty()) return true;
  const std::string path = platform::StringByStandardizingPath(error.file_path);
  return IsPathInside(path, platform::StringByStandardizingPath(platform::URLPath(folder))) ||
         IsPathInside(path, platform::URLPath(platform::URLByResolvingSymlinksInPath(folder)));
}

platform::Alert DataAccessRefusedAlert(int macos_major, const std::string& display_name,
                                       const std::string& verb) {
  const std::string name = Quoted(display_name);
  platform::Alert alert;
  alert.message_text = "macOS 阻止了访问 Word 的文件夹";
  // It asks the user to put a setting right, as the other warnings do.
  alert.style = platform::kAlertStyleWarning;
  if (macos_major >= kFirstDenyingMacOS) {
    alert.informative_text = "macOS 没有允许" + name + "访问 Microsoft Word 的数据，所以无法" +
                             verb +
                             " Veloquin 引用助手。\n\n请打开“系统设置”>“隐私与安全”>“文件与" +
                             "文件夹”，在" + name + "下打开“Microsoft Word”，然后点击“重试”。";
    alert.buttons = {"打开系统设置", "重试", "退出"};
    alert.response_without_display = platform::kAlertFirstButtonReturn + 2;
    return alert;
  }
  alert.informative_text =
      "macOS 拒绝了" + name + "访问 Microsoft Word 的数据，所以无法" + verb +
      " Veloquin 引用助手。本次运行中 macOS 不会再询问。\n\n请点击“退出”，重新" + "打开" + name +
      "，在 macOS 询问是否允许它访问其他 App 的数据时点击“允" +
      "许”。也可以在“系统设置”>“隐私与安全性”>“完全磁盘访问权限”中允许" + name +
      "，然后重新打开它。";
  alert.buttons = {"打开系统设置", "退出"};
  alert.response_without_display = platform::kAlertSecondButtonReturn;
  return alert;
}

std::vector<std::string> PrivacySettingsURLs(int macos_major) {
  if (macos_major >= kFirstDenyingMacOS) {
    return {
        "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?"
        "Privacy_FilesAndFolders",
        "x-apple.systempreferences:com.apple.preference.security?Privacy_FilesAndFolders"};
  }
  return {"x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles",
          "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?"
          "Privacy_AllFiles"};
}

DataAccessOutcome RetryWhileDataAccessRefused(const platform::FileURL& folder,
                                              const std::string& display_name,
                                              const std::string& verb,
                                              const std::function<bool(platform::Error*)>& attempt,
                                              platform::Error* error) {
  const int major = MacOSMajorVersion();
  const platform::Alert alert = DataAccessRefusedAlert(major, display_name, verb);
  const bool can_retry = major >= kFirstDenyingMacOS;
  while (MacOSRefusedDataAccess(folder, *error)) {
    BecomeVisible();
    const long answer = platform::RunAlertModal(alert);
    if (answer == platform::kAlertFirstButtonReturn) {
      for (const std::string& url : PrivacySettingsURLs(major)) {
        if (platform::OpenURL(url)) break;
      }
      continue;
    }
    if (!can_retry || answer != platform::kAlertSecondButtonReturn) {
      return DataAccessOutcome::kGaveUp;
    }
    *error = platform::Error{};
    if (attempt(error)) return DataAccessOutcome::kDone;
  }
  return DataAccessOutcome::kFailed;
}

DataAccessOutcome AttemptInChosenFolder(const platform::FileURL& chosen,
                                        const platform::FileURL& offered,
                                        const std::string& display_name, const std::string& verb,
                                        const std::function<bool(platform::Error*)>& attempt,
                                        platform::Error* error) {
  *error = platform::Error{};
  if (attempt(error)) return DataAccessOutcome::kDone;
  const DataAccessOutcome outcome =
      RetryWhileDataAccessRefused(chosen, display_name, verb, attempt, error);
  if (outcome == DataAccessOutcome::kFailed) *error = ErrorToldWithFolder(*error, chosen, offered);
  return outcome;
}
