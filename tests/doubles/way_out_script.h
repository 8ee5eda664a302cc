// The dialog double's script for the way out the programs show when macOS refuses Word's folder.
#pragma once

#include <functional>
#include <utility>

#include "core/data_access_refusal.h"
#include "doubles/fake_dialogs.h"

// The answer that gives up: the alert's last button, the one it names for when no one sees it.
inline long GiveUpOnTheWayOut() {
  return DataAccessRefusedAlert(MacOSMajorVersion(), "", "").response_without_display;
}

// The folder picker confirmed as it opened, then the way out answered `answer`; `while_shown`
// runs while the way out is up (the user allowing the access in System Settings, say).
inline void ConfirmThenAnswerTheWayOut(long answer, std::function<void()> while_shown = nullptr) {
  Dialogs().answers = {ConfirmStartingFolder(), PressButton(answer)};
  Dialogs().answers.back().while_shown = std::move(while_shown);
}
