#include "doubles/fake_dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

FakeDialogs& Dialogs() {
  static FakeDialogs dialogs;
  return dialogs;
}

void ResetDialogs() { Dialogs() = FakeDialogs{}; }

ScriptedAnswer PressButton(long response) {
  ScriptedAnswer answer;
  answer.response = response;
  return answer;
}

ScriptedAnswer ConfirmFolder(const std::string& path) {
  ScriptedAnswer answer = PressButton(platform::kModalResponseOK);
  answer.chosen_path = path;
  return answer;
}

ScriptedAnswer ConfirmStartingFolder() {
  ScriptedAnswer answer = PressButton(platform::kModalResponseOK);
  answer.choose_starting_folder = true;
  return answer;
}

ScriptedAnswer CancelPicker() { return PressButton(platform::kModalResponseCancel); }

ScriptedAnswer CancelPickerNotingLinkTarget(std::string* target) {
  ScriptedAnswer answer = CancelPicker();
  answer.while_shown = [target] {
    std::error_code error;
    const auto& start = Dialogs().shown.back().panel.directory;
    *target = start ? std::filesystem::read_symlink(start->path, error).string() : "";
  };
  return answer;
}

std::vector<std::string> ShownTitles() {
  std::vector<std::string> titles;
  for (const ShownDialog& dialog : Dialogs().shown) {
    titles.push_back(dialog.is_open_panel ? dialog.panel.title : dialog.alert.message_text);
  }
  return titles;
}

namespace {

// More dialogs than any flow shows in one run: a flow that keeps asking past it loops, and the
// test ends there with that said, instead of hanging.
constexpr std::size_t kMostDialogsOfARun = 64;

ScriptedAnswer NextAnswer(long otherwise) {
  FakeDialogs& dialogs = Dialogs();
  if (dialogs.shown.size() > kMostDialogsOfARun) {
    std::fprintf(stderr, "the flow showed %zu dialogs: it loops on \"%s\"\n", dialogs.shown.size(),
                 dialogs.shown.back().alert.message_text.c_str());
    std::abort();
  }
  if (dialogs.answers.empty()) return PressButton(otherwise);
  ScriptedAnswer answer = std::move(dialogs.answers.front());
  dialogs.answers.pop_front();
  return answer;
}

ShownDialog Snapshot() {
  ShownDialog shown;
  shown.activation_policy = Dialogs().activation_policy;
  shown.activated = Dialogs().activated;
  shown.active_accesses = platform::ActiveSecurityScopedAccessCountForTest();
  return shown;
}

}  // namespace

namespace platform {

void SetActivationPolicy(int policy) { Dialogs().activation_policy = policy; }

void FinishLaunching() { Dialogs().launched = true; }

void ActivateIgnoringOtherApps(bool flag) { Dialogs().activated = Dialogs().activated || flag; }

long RunAlertModal(const Alert& alert) {
  ShownDialog shown = Snapshot();
  shown.alert = alert;
  Dialogs().shown.push_back(shown);
  ScriptedAnswer answer = NextAnswer(kAlertFirstButtonReturn);
  if (answer.while_shown) answer.while_shown();
  return answer.response;
}

long RunOpenPanelModal(const OpenPanel& panel, std::optional<FileURL>* url) {
  ShownDialog shown = Snapshot();
  shown.is_open_panel = true;
  shown.panel = panel;
  Dialogs().shown.push_back(shown);
  ScriptedAnswer answer = NextAnswer(kModalResponseCancel);
  if (answer.while_shown) answer.while_shown();
  url->reset();
  if (answer.choose_starting_folder && panel.directory) answer.chosen_path = panel.directory->path;
  if (answer.chosen_path)
    *url = WithNewSecurityScopeForTest(FileURLWithPath(*answer.chosen_path, true));
  return answer.response;
}

}  // namespace platform
