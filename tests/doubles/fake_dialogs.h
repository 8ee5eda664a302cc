// The dialog double: answers alerts and the folder picker from a script and records what each
// dialog showed, with the application's state at that moment.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs.h"

struct ShownDialog {
  bool is_open_panel = false;
  platform::Alert alert;      // when !is_open_panel
  platform::OpenPanel panel;  // when is_open_panel
  int activation_policy = platform::kActivationPolicyAccessory;
  bool activated = false;
  int active_accesses = 0;  // security-scoped accesses active while it was shown
};

struct ScriptedAnswer {
  long response = platform::kAlertFirstButtonReturn;
  std::optional<std::string> chosen_path;  // the picker's URL, as a folder
  bool choose_starting_folder = false;     // the picker's URL is the folder it started at
  std::function<void()> while_shown;       // runs while the dialog is up
};

struct FakeDialogs {
  std::deque<ScriptedAnswer> answers;  // empty: alerts answer 1000, pickers cancel
  std::vector<ShownDialog> shown;
  int activation_policy = -1;  // -1 until set
  bool launched = false;
  bool activated = false;
};

FakeDialogs& Dialogs();
void ResetDialogs();

// Helpers for scripts.
ScriptedAnswer PressButton(long response);
ScriptedAnswer ConfirmFolder(const std::string& path);
ScriptedAnswer ConfirmStartingFolder();  // the user presses confirm without moving
ScriptedAnswer CancelPicker();
// Cancels the picker after noting the target of the link it was started at.
ScriptedAnswer CancelPickerNotingLinkTarget(std::string* target);

// The titles of every dialog shown, in order (a picker by its title).
std::vector<std::string> ShownTitles();
