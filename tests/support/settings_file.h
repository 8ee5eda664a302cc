// The running program's settings, read and written beside the platform's own calls: for values of
// kinds that the programs never read or write themselves (strings, and doubles read back), and to
// compare or clear the whole store. On Linux that is the settings file under the sandbox's home;
// on the Mac the program's persistent domain in the user defaults, which lives outside any
// sandbox.
#pragma once

#include <optional>
#include <string>

#include "platform/data.h"

// The value under `key` when the settings hold a string there.
std::optional<std::string> StoredString(const std::string& key);
// The value under `key` when the settings hold a real or an integer there.
std::optional<double> StoredDouble(const std::string& key);
// Puts a string under `key`, keeping the other keys.
void StoreString(const std::string& key, const std::string& value);

// Everything the settings hold, as bytes that are equal for equal settings; nothing when no
// settings are stored.
std::optional<platform::Bytes> SettingsSnapshot();

// Removes every setting of the running program. SandboxTest calls it before and after each test.
void ForgetAllSettings();
