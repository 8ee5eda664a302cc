// The standard user defaults of the running program, under its application identity.
// - Linux: one property-list file per identity, ~/Library/Preferences/<identity>.plist, read
//   afresh by every read; every change is written at once, atomically. A missing or unreadable
//   file reads as empty settings; an unreadable one is never written over: one that was opened
//   and is no settings file (bytes that do not parse, too large, no regular file) is moved aside
//   by the first change as <identity>.plist.unreadable-<UTC time>, keeping what it holds, or the
//   change is not made when it cannot be moved; one that could not be opened or read (no
//   permission, busy for longer than a read waits) stays as it is, and the change is not made.
//   While the program's identity is unknown (MainBundleIdentifier empty), there are no settings:
//   reads give nothing and changes are not made. Bytes that do not parse are read again for as
//   long as a busy file is waited for (another program may be writing the file in place) before
//   they count as no settings file. Changes by programs of this user take turns, from the read to
//   the rename, through an advisory lock (flock) on the preferences folder, so that none writes
//   over a key another has just added. A change that would make the file larger than it is read
//   (2 MiB) is not made, and the other keys stay as they were.
// - macOS: NSUserDefaults, that is the settings daemon's (cfprefsd). The programs read and write
//   their own keys only through it, never the file. A change is seen at once by this process and
//   reaches ~/Library/Preferences/<identity>.plist when the daemon writes it; a preferences file
//   that is corrupt or a symbolic link, a write the system refuses (a full disk, a locked file, a
//   domain an administrator manages) and the daemon's cached copy (which may outlast a file
//   changed or removed behind its back) are the daemon's to handle, and no setter learns of them.
//   So on a Mac the programs promise what they ask for, not that it reaches the disk, nor what
//   becomes of a file that someone else damaged.
#pragma once

#include <optional>
#include <string>

#include "platform/data.h"

namespace platform {

// dataForKey:, from the program's own settings alone: the value under `key` when it is data;
// nothing for a missing key or another kind. On macOS neither the command line's arguments
// (`-key value`, NSUserDefaults' argument domain) nor the global domain are read; on Linux there
// are no such domains.
std::optional<Bytes> SettingsDataForKey(const std::string& key);

// setObject:forKey: with data, setDouble:forKey:.
void SettingsSetData(const std::string& key, const Bytes& value);
void SettingsSetDouble(const std::string& key, double value);

// removeObjectForKey:.
void SettingsRemoveObjectForKey(const std::string& key);

// The file that holds the running program's settings.
std::string SettingsFilePathForTest();

// For tests: each test is a run of its own, its patience for the settings' turns whole.
// - Linux: the changes of one run wait for their turns at most two seconds in all.
// - macOS: nothing to forget; the preferences daemon orders every program's changes.
void ForgetSettingsTurnWaitsForTest();

}  // namespace platform
