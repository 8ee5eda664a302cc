// The standard user defaults of the running program: one property-list file per application
// identity, ~/Library/Preferences/<identity>.plist. Every change is written at once, atomically.
// A missing or unreadable file reads as empty settings; an unreadable one is never written over:
// the first change moves it aside as <identity>.plist.unreadable-<UTC time>, keeping what it
// holds, or is not made when it cannot be moved.
#pragma once

#include <optional>
#include <string>

#include "platform/data.h"

namespace platform {

// dataForKey:: the value under `key` when it is data; nothing for a missing key or another kind.
std::optional<Bytes> SettingsDataForKey(const std::string& key);

// setObject:forKey: with data, setDouble:forKey:.
void SettingsSetData(const std::string& key, const Bytes& value);
void SettingsSetDouble(const std::string& key, double value);

// removeObjectForKey:.
void SettingsRemoveObjectForKey(const std::string& key);

// The file that holds the running program's settings.
std::string SettingsFilePathForTest();

}  // namespace platform
