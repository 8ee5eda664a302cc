// The frame both programs share: start as an invisible accessory process, run the program's
// flow once, delete the folder shortcut, exit with the flow's status.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/url.h"

// The folder shortcut made by the folder-access prompt, once its picker has closed; deleted by
// the frame at exit. Empty when no link was made.
extern std::optional<platform::FileURL> gFolderShortcut;

// A folder shortcut is named this, followed by a new UUID string, in the temporary folder.
inline constexpr char kFolderShortcutPrefix[] = "Veloquin-Word-";

// What each program's main does with its flow (Install, Uninstall), inside an autorelease pool:
// accessory policy, finish launching, the flow, the shortcut removed while it is still a link (a
// failure ignored), then the shortcuts of runs that were killed with their picker open (links of
// this user, named as shortcuts are, older than a day). Returns the flow's status unchanged.
// Before all that, SIGXFSZ is ignored: a write past the file-size limit fails with its error,
// which the flow shows.
int RunProgram(std::int32_t (*flow)());

// Makes the program a regular, frontmost application; called before every dialog.
void BecomeVisible();

// A modal alert with the single button "确定"; returns when the user has pressed it.
void ShowAlert(const std::string& message_text, const std::string& informative_text,
               unsigned style);
