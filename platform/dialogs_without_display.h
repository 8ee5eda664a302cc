// For the dialog backends: what a dialog does where no display can be opened. It is written to
// standard error and answered at once, so that a program never waits for a person who cannot
// see it.
#pragma once

#include <cstdio>

#include "platform/dialogs.h"

namespace platform {

// The alert's texts and buttons; answered with the response it names for this case (its first
// button's unless it names another).
inline long AnswerAlertWithoutDisplay(const Alert& alert) {
  std::fprintf(stderr, "[alert] %s\n%s\n", alert.message_text.c_str(),
               alert.informative_text.c_str());
  for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
    const bool answered =
        kAlertFirstButtonReturn + static_cast<long>(i) == alert.response_without_display;
    std::fprintf(stderr, "  [%s]%s\n", alert.buttons[i].c_str(), answered ? " (answered)" : "");
  }
  return alert.response_without_display;
}

// The picker's texts and starting folder; answered as cancelled (0).
inline long AnswerOpenPanelWithoutDisplay(const OpenPanel& panel) {
  std::fprintf(stderr, "[folder picker] %s\n%s\n  [%s] in %s (cancelled)\n", panel.title.c_str(),
               panel.message.c_str(), panel.prompt.c_str(),
               panel.directory ? panel.directory->path.c_str() : "");
  return kModalResponseCancel;
}

}  // namespace platform
