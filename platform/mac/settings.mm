#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

// The standard user defaults. Values are read from the program's own persistent domain alone:
// dataForKey: would also find them in the argument domain (`-WordDocumentsBookmark <...>` on the
// command line) and in the global domain, where anyone can put bytes that the program would then
// resolve, and forget its own bookmark over. Data is read by kind: a value of another kind under
// the key reads as nothing, never converted.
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

// The preferences daemon orders the changes of every program: no run waits for a turn of ours.
void ForgetSettingsTurnWaitsForTest() {}

std::optional<Bytes> SettingsDataForKey(const std::string& key) {
  // The domain the standard user defaults write the program's values into is its identity.
  NSDictionary* own = [Defaults() persistentDomainForName:NSStringFromUTF8(MainBundleIdentifier())];
  id value = [own objectForKey:NSStringFromUTF8(key)];
  if (![value isKindOfClass:[NSData class]]) return std::nullopt;
  return BytesFromNSData(value);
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
