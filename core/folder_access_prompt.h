// Asking the user to confirm access to Word's Documents folder in a folder picker.
#pragma once

#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/url.h"

// Shows the folder picker at `folder` (through a fresh symbolic link in the temporary folder,
// recorded in gFolderShortcut once the picker has closed), with `button_title` in its title,
// message and confirm button. Returns the confirmed URL, unchanged, when it is Word's Documents
// folder; nothing when the user cancelled, or chose another folder (after a warning). Starts no
// security-scoped access on the result.
std::optional<platform::FileURL> AskForFolderAccess(const platform::FileURL& folder,
                                                    const std::string& button_title);

// Whether `path` is `folder` or lies inside it, as text (both standardised by the caller).
bool IsPathInside(const std::string& path, const std::string& folder);

// `error`, met through `chosen` (the picker's URL, often the folder shortcut), told with `folder`
// (the folder the picker was offered) wherever its description or its file names `chosen`: the
// shortcut is gone once the program exits, and may lie on another disk than the folder.
platform::Error ErrorToldWithFolder(platform::Error error, const platform::FileURL& chosen,
                                    const platform::FileURL& folder);
