#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

// The standard user defaults. Values are read by kind: a value of another kind under the key
// reads as nothing, never converted.
#include "platform/settings.h"

#include <cstring>

#include "platform/bundle.h"
#include "platform/file_manager.h"
#include "platform/mac/foundation_bridge.h"

namespace platform {
namespace {

NSUserDefaults* Defaults() { return [NSUserDefaults standardUserDefaults]; }

// A <true/> or <false/> comes back as a number too, of type char ("c") or bool ("B"); it is no
// real and no integer. Our own values are doubles.
bool IsRealOrInteger(id value) {
  if (![value isKindOfClass:[NSNumber class]]) return false;
  const char* type = [value objCType];
  return std::strcmp(type, "c") != 0 && std::strcmp(type, "B") != 0;
}

}  // namespace

std::string SettingsFilePath() {
  return URLPath(HomeDirectoryForCurrentUser()) + "/Library/Preferences/" + MainBundleIdentifier() +
         ".plist";
}

std::optional<Bytes> SettingsDataForKey(const std::string& key) {
  NSData* data = [Defaults() dataForKey:NSStringFromUTF8(key)];
  if (data == nil) return std::nullopt;
  return BytesFromNSData(data);
}

std::optional<double> SettingsDoubleForKey(const std::string& key) {
  // doubleForKey: alone cannot tell a stored 0 from a missing key.
  NSString* name = NSStringFromUTF8(key);
  if (!IsRealOrInteger([Defaults() objectForKey:name])) return std::nullopt;
  return [Defaults() doubleForKey:name];
}

std::optional<std::string> SettingsStringForKey(const std::string& key) {
  // stringForKey: would also hand back a number as its text.
  NSString* name = NSStringFromUTF8(key);
  if (![[Defaults() objectForKey:name] isKindOfClass:[NSString class]]) return std::nullopt;
  return UTF8FromNSString([Defaults() stringForKey:name]);
}

void SettingsSetData(const std::string& key, const Bytes& value) {
  [Defaults() setObject:NSDataFromBytes(value) forKey:NSStringFromUTF8(key)];
}

void SettingsSetDouble(const std::string& key, double value) {
  [Defaults() setDouble:value forKey:NSStringFromUTF8(key)];
}

void SettingsSetString(const std::string& key, const std::string& value) {
  [Defaults() setObject:NSStringFromUTF8(value) forKey:NSStringFromUTF8(key)];
}

void SettingsRemoveObjectForKey(const std::string& key) {
  [Defaults() removeObjectForKey:NSStringFromUTF8(key)];
}

}  // namespace platform
