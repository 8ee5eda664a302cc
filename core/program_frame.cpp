#include "core/program_frame.h"

#include "platform/autorelease_pool.h"
#include "platform/dialogs.h"
#include "platform/file_manager.h"
#include "platform/process.h"

std::optional<platform::FileURL> gFolderShortcut;

namespace {

// A run holds its shortcut while its picker is open, which is as long as a person leaves it: a
// day is longer than anyone still attends a dialog, and a link older than that is what a run
// killed meanwhile left. (Were a run's picker still open after a day, confirming it would be
// refused as another folder, and the user would run the program again.)
constexpr double kLeftShortcutAge = 24 * 60 * 60;

}  // namespace

int RunProgram(std::int32_t (*flow)()) {
  // A write past the file-size limit is a failure the flow reports, not the end of the program.
  platform::IgnoreFileSizeLimitSignal();
  return platform::RunInAutoreleasePool([flow] {
    platform::SetActivationPolicy(platform::kActivationPolicyAccessory);
    platform::FinishLaunching();
    const std::int32_t status = flow();
    // Only the link the prompt made is removed: whatever replaced it meanwhile is not ours.
    if (gFolderShortcut) platform::RemoveSymbolicLinkAtURL(*gFolderShortcut);
    platform::RemoveOldSymbolicLinksNamedWithUUID(platform::TemporaryDirectory(),
                                                  kFolderShortcutPrefix, kLeftShortcutAge);
    return status;
  });
}

void BecomeVisible() {
  platform::SetActivationPolicy(platform::kActivationPolicyRegular);
  platform::ActivateIgnoringOtherApps(true);
}

void ShowAlert(const std::string& message_text, const std::string& informative_text,
               unsigned style) {
  BecomeVisible();
  platform::Alert alert;
  alert.message_text = message_text;
  alert.informative_text = informative_text;
  alert.style = style;
  alert.buttons = {"确定"};
  platform::RunAlertModal(alert);
}
