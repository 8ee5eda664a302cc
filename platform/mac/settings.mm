#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

// The standard user defaults. Data is read by kind: a value of another kind under the key reads
// as nothing, never converted.
#include "platform/settings.h"

#include "platform/bundle.h"
#include "platform/file_manager.h"
#include "platform/mac/foundation_bridge.h"

namespace platform {
namespace {

NSUserDefaults* Defaults() { return [NSUserDefaults standardUserDefaults]; }

}  // namespace

std::string SettingsFilePathForTest() {
  return URLPath(HomeDirectoryForCurrentUser()) + "/Library/Preferences/" + MainBundleIdentifier() +
         ".plist";
}

std::optional<Bytes> SettingsDataForKey(const std::string& key) {
  NSData* data = [Defaults() dataForKey:NSStringFromUTF8(key)];
  if (data == nil) return std::nullopt;
  return BytesFromNSData(data);
}

void SettingsSetData(const std::string& key, const Bytes& value) {
  [Defaults() setObject:NSDataFromBytes(value) forKey:NSStringFromUTF8(key)];
}

void SettingsSetDouble(const std::string& key, double value) {
  [Defaults() setDouble:value forKey:NSStringFromUTF8(key)];
}

void SettingsRemoveObjectForKey(const std::string& key) {
  [Defaults() removeObjectForKey:NSStringFromUTF8(key)];
}

}  // namespace platform
