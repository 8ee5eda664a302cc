#include "platform/dialogs_without_display.h"

#include <cstdio>

namespace platform {

long AnswerAlertWithoutDisplay(const Alert& alert) {
  std::fprintf(stderr, "[alert] %s\n%s\n", alert.message_text.c_str(),
               alert.informative_text.c_str());
  for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
    std::fprintf(stderr, "  [%s]%s\n", alert.buttons[i].c_str(), i == 0 ? " (answered)" : "");
  }
  return kAlertFirstButtonReturn;
}

long AnswerOpenPanelWithoutDisplay(const OpenPanel& panel) {
  std::fprintf(stderr, "[folder picker] %s\n%s\n  [%s] in %s (cancelled)\n", panel.title.c_str(),
               panel.message.c_str(), panel.prompt.c_str(),
               panel.directory ? panel.directory->path.c_str() : "");
  return kModalResponseCancel;
}

}  // namespace platform
