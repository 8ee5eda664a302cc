// The shared application object, modal alerts and the folder picker.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/url.h"

namespace platform {

inline constexpr int kActivationPolicyRegular = 0;
inline constexpr int kActivationPolicyAccessory = 1;

inline constexpr unsigned kAlertStyleWarning = 0;
inline constexpr unsigned kAlertStyleInformational = 1;
inline constexpr unsigned kAlertStyleCritical = 2;

inline constexpr long kAlertFirstButtonReturn = 1000;
inline constexpr long kAlertSecondButtonReturn = 1001;
inline constexpr long kModalResponseOK = 1;
inline constexpr long kModalResponseCancel = 0;

// setActivationPolicy:: regular programs show their windows in the task bar, accessory ones not.
void SetActivationPolicy(int policy);

// finishLaunching: prepares the dialogs. Where no display can be opened, every dialog is
// written to standard error instead and answered at once (see below).
void FinishLaunching();

// activateIgnoringOtherApps:: the next dialog comes in front of other windows.
void ActivateIgnoringOtherApps(bool flag);

// An alert as data. Buttons in the order added; the first is the default (Return).
struct Alert {
  std::string message_text;      // bold title
  std::string informative_text;  // body
  unsigned style = kAlertStyleWarning;
  std::vector<std::string> buttons;
  // The answer given where no one can see the alert (no display, no window server: a run over
  // ssh or from a daemon): the response of a button that only closes it. The first button's
  // unless set; an alert whose first button acts (opens an application, say) names another here,
  // so that nothing is done on behalf of a person who never saw the question.
  long response_without_display = kAlertFirstButtonReturn;
};

// runModal: 1000 for the first button, 1001 for the second, ...; another value when the
// dialog was closed otherwise. Without a display: written to standard error, answered with
// `response_without_display`.
long RunAlertModal(const Alert& alert);

// The folder picker as data.
struct OpenPanel {
  std::string title;
  std::string message;  // shown above the files
  std::string prompt;   // the confirm button's title
  std::optional<FileURL> directory;
  bool can_choose_directories = false;
  bool can_choose_files = true;
  bool allows_multiple_selection = false;
  bool can_create_directories = true;
};

// runModal and URL: 1 when confirmed, 0 otherwise. `*url` receives the confirmed item (a URL
// carrying a security scope), or nothing. Without a display: written to standard error,
// answered 0.
long RunOpenPanelModal(const OpenPanel& panel, std::optional<FileURL>* url);

}  // namespace platform
