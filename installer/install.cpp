#include "installer/install.h"

#include <optional>
#include <string>

#include "core/data_access_refusal.h"
#include "core/folder_access_prompt.h"
#include "core/program_frame.h"
#include "core/remembered_folder.h"
#include "core/word_folder.h"
#include "installer/install_into.h"
#include "platform/applications.h"
#include "platform/bundle.h"
#include "platform/clock.h"
#include "platform/data.h"
#include "platform/dialogs.h"
#include "platform/file_manager.h"
#include "platform/settings.h"

namespace {

constexpr char kWordBundleID[] = "com.microsoft.Word";
constexpr char kLastInstalledManifest[] = "LastInstalledManifest";
constexpr char kLastInstallVerifiedAt[] = "LastInstallVerifiedAt";
constexpr double kFirstLaunchTimeout = 15.0;
constexpr double kFirstLaunchPollInterval = 1.0;

enum class FolderLookup { kFound, kMissing, kRefused };

// What the target folder's attributes say: there, missing (no such file), or refused for another
// reason, such as a denied permission.
FolderLookup LookUpFolder(const platform::FileURL& folder) {
  platform::Error error;
  if (platform::AttributesOfItemAtPath(platform::URLPath(folder), &error)) {
    return FolderLookup::kFound;
  }
  const bool missing = error.domain == platform::kCocoaErrorDomain &&
                       error.code == platform::kFileReadNoSuchFileError;
  return missing ? FolderLookup::kMissing : FolderLookup::kRefused;
}

// Waits for Word's first start to make `folder`: existence tested before the deadline on every
// pass, so a folder made during the last sleep is still found. True when the installation can go
// on: the folder exists, or its lookup is now refused rather than missing (the user denied access
// to Word's container when Word started, say), which no waiting mends but the folder-access
// prompt after the first attempt may.
bool FirstStartEndedWithinDeadline(const platform::FileURL& folder) {
  // Measured on the uptime, not the date: a date set back meanwhile (a time sync) must not
  // lengthen the wait, nor one set forward end it early.
  const double deadline = platform::SystemUptime() + kFirstLaunchTimeout;
  for (;;) {
    if (platform::FileExistsAtPath(platform::URLPath(folder))) return true;
    if (LookUpFolder(folder) == FolderLookup::kRefused) return true;
    if (deadline - platform::SystemUptime() < 0.0) return false;
    platform::SleepForTimeInterval(kFirstLaunchPollInterval);
  }
}

void RecordInstall(const platform::FileURL& manifest) {
  const auto bytes = platform::DataWithContentsOfURL(manifest, nullptr);
  if (bytes) {
    platform::SettingsSetData(kLastInstalledManifest, *bytes);
  } else {
    platform::SettingsRemoveObjectForKey(kLastInstalledManifest);
  }
  platform::SettingsSetDouble(kLastInstallVerifiedAt, platform::TimeIntervalSince1970Now());
}

void ShowCompletion(bool word_running) {
  BecomeVisible();
  platform::Alert alert;
  alert.message_text = "安装完成";
  if (word_running) {
    alert.informative_text =
        "Veloquin 引用助手已安装。\n\n"
        "请保存当前文档并完全退出、重新打开 Word，然后在顶部的“Veloquin”选项卡中打开“引用助手”。";
    alert.buttons = {"完成"};
    platform::RunAlertModal(alert);
    return;
  }
  alert.informative_text =
      "Veloquin 引用助手已安装。打开 Word 后，在顶部的“Veloquin”选项卡中打开“引用助手”。";
  alert.buttons = {"打开 Word", "完成"};
  // Where no one can see the dialog, it ends as "完成" does: Word is not started on a screen that
  // belongs to someone else, or to no one.
  alert.response_without_display = platform::kAlertSecondButtonReturn;
  // The user asked for Word: it comes to the front.
  if (platform::RunAlertModal(alert) == platform::kAlertFirstButtonReturn && !OpenWord(true)) {
    ShowAlert("无法打开 Word", "请手动打开 Microsoft Word。", platform::kAlertStyleWarning);
  }
}

}  // namespace

bool WordIsRunning() {
  return platform::RunningApplicationCountWithBundleIdentifier(kWordBundleID) > 0;
}

bool OpenWord(bool activates) {
  const auto word = platform::URLForApplicationWithBundleIdentifier(kWordBundleID);
  return word && platform::OpenApplicationAtURL(*word, activates);
}

std::int32_t Install() {
  // 1. Word must be installed. A lookup that could not tell (a copy of Word that could not be
  // looked into) is a failure with its own reason: telling the user Word is missing would send them
  // to install it again.
  platform::Error lookup_error;
  if (!platform::URLForApplicationWithBundleIdentifier(kWordBundleID, &lookup_error)) {
    if (!lookup_error.description.empty()) {
      ShowAlert("安装失败", lookup_error.description, platform::kAlertStyleCritical);
      return 1;
    }
    ShowAlert("未找到 Microsoft Word",
              "请先安装 Microsoft Word 桌面版，打开一次 Word 后再运行本安装器。",
              platform::kAlertStyleWarning);
    return 1;
  }
  // 2. The default folder.
  const platform::FileURL default_folder = WordDocumentsURL();
  // 3. The packaged manifest.
  const auto manifest = platform::MainBundleURLForResource("veloquin-word-addin", "xml");
  if (!manifest) {
    ShowAlert("安装失败", "安装包中缺少 Word 加载项清单，请重新下载安装器。",
              platform::kAlertStyleCritical);
    return 1;
  }

  // 4. The remembered folder, accessed until the first attempt is over.
  const auto remembered = RememberedFolder();
  platform::SecurityScopedAccess remembered_access(remembered);
  // 5. The target folder.
  const platform::FileURL target = remembered ? *remembered : default_folder;
  // 6. Whether Word runs, for the completion dialog.
  bool word_running = WordIsRunning();

  // 7, 8. Word's first start, when its folder is missing.
  if (LookUpFolder(target) == FolderLookup::kMissing) {
    // Word starts behind the installer, which keeps the front for its next dialog.
    if (!OpenWord(false)) {
      remembered_access.End();
      ShowAlert("无法打开 Word", "请手动打开一次 Microsoft Word 后重新运行安装器。",
                platform::kAlertStyleWarning);
      return 1;
    }
    word_running = true;
    if (!FirstStartEndedWithinDeadline(target)) {
      remembered_access.End();
      ShowAlert("未找到 Word",
                "没有检测到 Microsoft Word 的首次启动。请确认已安装 Word 桌面版，打开一次 Word "
                "后再运行本安装器。",
                platform::kAlertStyleWarning);
      return 1;
    }
  }

  // 9. The first attempt; the folder is remembered while access to it is still held.
  platform::Error error;
  const bool installed = InstallInto(target, *manifest, &error);
  if (installed) RememberFolderAccess(target);
  remembered_access.End();

  // 10. On failure, the folder-access prompt and one retry. The first attempt's error is not
  // shown: the prompt and the retry decide.
  if (!installed) {
    const auto chosen = AskForFolderAccess(target, "安装");
    if (!chosen) return 0;
    const auto install_into_chosen = [&](platform::Error* attempt_error) {
      platform::SecurityScopedAccess chosen_access(chosen);
      const bool retried = InstallInto(*chosen, *manifest, attempt_error);
      if (retried) RememberFolderAccess(*chosen);
      return retried;
    };
    // Where macOS refuses the access itself, the user is shown where to allow it, and may try
    // again in the same run.
    switch (AttemptInChosenFolder(*chosen, target, kInstallerDisplayName, "安装",
                                  install_into_chosen, &error)) {
      case DataAccessOutcome::kDone:
        break;
      case DataAccessOutcome::kGaveUp:
        return 1;
      case DataAccessOutcome::kFailed:
        ShowAlert("安装失败",
                  error.description.empty() ? "无法写入 Word 插件目录。" : error.description,
                  platform::kAlertStyleCritical);
        return 1;
    }
  }

  // 11. The install records. 12. The completion dialog.
  RecordInstall(*manifest);
  ShowCompletion(word_running);
  return 0;
}
