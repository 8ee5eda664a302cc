// The standard user defaults of the running program: one property-list file per application
// identity, ~/Library/Preferences/<identity>.plist. Every change is written at once, atomically;
// a missing or unreadable file reads as empty settings.
#pragma once

#include <optional>
#include <string>

#include "platform/data.h"

namespace platform {

// dataForKey:: the value under `key` when it is data; nothing for a missing key or another kind.
std::optional<Bytes> SettingsDataForKey(const std::string& key);

// doubleForKey: as an optional: the value when it is a real or an integer.
std::optional<double> SettingsDoubleForKey(const std::string& key);

// stringForKey:: the value when it is a string.
std::optional<std::string> SettingsStringForKey(const std::string& key);

// setObject:forKey: with data, setDouble:forKey:, setObject:forKey: with a string.
void SettingsSetData(const std::string& key, const Bytes& value);
void SettingsSetDouble(const std::string& key, double value);
void SettingsSetString(const std::string& key, const std::string& value);

// removeObjectForKey:.
void SettingsRemoveObjectForKey(const std::string& key);

// The file that holds the running program's settings.
std::string SettingsFilePath();

}  // namespace platform
