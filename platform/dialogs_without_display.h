// For the dialog backends: what a dialog does where no display can be opened. It is written to
// standard error and answered at once, so that a program never waits for a person who cannot
// see it.
#pragma once

#include "platform/dialogs.h"

namespace platform {

// The alert's texts and buttons; answered as if its first button was pressed (1000).
long AnswerAlertWithoutDisplay(const Alert& alert);

// The picker's texts and starting folder; answered as cancelled (0).
long AnswerOpenPanelWithoutDisplay(const OpenPanel& panel);

}  // namespace platform
