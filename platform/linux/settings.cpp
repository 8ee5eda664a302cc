// Every read takes the file afresh and every change rewrites it at once, so two programs (or
// two runs) sharing an identity see each other's values, and nothing waits for a flush.
#include "platform/settings.h"

#include <cstdio>

#include "platform/bundle.h"
#include "platform/file_manager.h"
#include "platform/linux/property_list.h"

namespace platform {
namespace {

FileURL SettingsFileURL() {
  return URLByAppendingPathComponent(HomeDirectoryForCurrentUser(),
                                     "Library/Preferences/" + MainBundleIdentifier() + ".plist");
}

PlistDictionary LoadedSettings() {
  const auto bytes = DataWithContentsOfURL(SettingsFileURL(), nullptr);
  if (!bytes) return {};
  auto dictionary = ParsePropertyList(*bytes);
  return dictionary ? std::move(*dictionary) : PlistDictionary{};
}

void SaveSettings(const PlistDictionary& dictionary) {
  const FileURL file = SettingsFileURL();
  CreateDirectoryAtURL(URLByDeletingLastPathComponent(file), true, nullptr);
  WriteDataToURLAtomically(SerializePropertyList(dictionary), file, nullptr);
}

void Store(const std::string& key, PlistValue value) {
  PlistDictionary dictionary = LoadedSettings();
  SetPlistValue(dictionary, key, std::move(value));
  SaveSettings(dictionary);
}

}  // namespace

std::string SettingsFilePathForTest() { return SettingsFileURL().path; }

std::optional<Bytes> SettingsDataForKey(const std::string& key) {
  const PlistDictionary dictionary = LoadedSettings();
  const PlistValue* value = FindPlistValueOfKind(dictionary, key, PlistValue::Kind::kData);
  return value != nullptr ? std::optional<Bytes>(value->data) : std::nullopt;
}

void SettingsSetData(const std::string& key, const Bytes& value) {
  PlistValue entry;
  entry.kind = PlistValue::Kind::kData;
  entry.data = value;
  Store(key, std::move(entry));
}

void SettingsSetDouble(const std::string& key, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  PlistValue entry;
  entry.kind = PlistValue::Kind::kReal;
  entry.text = text;
  Store(key, std::move(entry));
}

void SettingsRemoveObjectForKey(const std::string& key) {
  PlistDictionary dictionary = LoadedSettings();
  if (FindPlistValue(dictionary, key) == nullptr) return;
  RemovePlistValue(dictionary, key);
  SaveSettings(dictionary);
}

}  // namespace platform
