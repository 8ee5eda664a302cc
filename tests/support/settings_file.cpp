#include "support/settings_file.h"

#include <cstdio>
#include <cstdlib>

#include "platform/linux/property_list.h"
#include "platform/settings.h"
#include "support/sandbox.h"

namespace {

platform::PlistDictionary StoredSettings() {
  const auto bytes = ReadBytes(platform::SettingsFilePathForTest());
  auto dictionary = bytes ? platform::ParsePropertyList(*bytes) : std::nullopt;
  return dictionary ? std::move(*dictionary) : platform::PlistDictionary{};
}

}  // namespace

std::optional<std::string> StoredString(const std::string& key) {
  const platform::PlistDictionary settings = StoredSettings();
  const platform::PlistValue* value =
      platform::FindPlistValueOfKind(settings, key, platform::PlistValue::Kind::kString);
  return value != nullptr ? std::optional<std::string>(value->text) : std::nullopt;
}

std::optional<double> StoredDouble(const std::string& key) {
  const platform::PlistDictionary settings = StoredSettings();
  for (const auto kind :
       {platform::PlistValue::Kind::kReal, platform::PlistValue::Kind::kInteger}) {
    if (const platform::PlistValue* value = platform::FindPlistValueOfKind(settings, key, kind)) {
      char* end = nullptr;
      const double number = std::strtod(value->text.c_str(), &end);
      if (end != value->text.c_str()) return number;
    }
  }
  return std::nullopt;
}

void StoreString(const std::string& key, const std::string& value) {
  platform::PlistDictionary settings = StoredSettings();
  platform::PlistValue entry;
  entry.kind = platform::PlistValue::Kind::kString;
  entry.text = value;
  platform::SetPlistValue(settings, key, std::move(entry));
  const platform::Bytes bytes = platform::SerializePropertyList(settings);
  WriteText(platform::SettingsFilePathForTest(), std::string(bytes.begin(), bytes.end()));
}

std::optional<platform::Bytes> SettingsSnapshot() {
  return ReadBytes(platform::SettingsFilePathForTest());
}

void ForgetAllSettings() { std::remove(platform::SettingsFilePathForTest().c_str()); }
