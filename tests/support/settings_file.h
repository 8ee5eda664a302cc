// The running program's settings file, read and written directly: for values of kinds that the
// programs never read or write themselves (strings, and doubles read back).
#pragma once

#include <optional>
#include <string>

// The value under `key` when the file holds a string there.
std::optional<std::string> StoredString(const std::string& key);
// The value under `key` when the file holds a real or an integer there.
std::optional<double> StoredDouble(const std::string& key);
// Puts a string under `key`, keeping the file's other keys.
void StoreString(const std::string& key, const std::string& value);
