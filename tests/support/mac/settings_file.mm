#if !__has_feature(objc_arc)
#error "tests/support/mac is built with ARC: compile with -fobjc-arc"
#endif

// The program's persistent domain in the user defaults, the one place the macOS backend reads its
// settings from.
#import <Foundation/Foundation.h>

#include "platform/bundle.h"
#include "platform/mac/foundation_bridge.h"
#include "support/settings_file.h"

namespace {

// The backend's own conversions: text that is not UTF-8 becomes an empty string, never nil, and
// a string without a UTF-8 form reads back empty, never from a NULL pointer.
NSString* Text(const std::string& text) { return platform::NSStringFromUTF8(text); }

NSString* Identity() { return Text(platform::MainBundleIdentifier()); }

NSDictionary* Domain() {
  return [[NSUserDefaults standardUserDefaults] persistentDomainForName:Identity()];
}

}  // namespace

std::optional<std::string> StoredString(const std::string& key) {
  id value = [Domain() objectForKey:Text(key)];
  if (![value isKindOfClass:[NSString class]]) return std::nullopt;
  return platform::UTF8FromNSString(value);
}

std::optional<double> StoredDouble(const std::string& key) {
  id value = [Domain() objectForKey:Text(key)];
  if (![value isKindOfClass:[NSNumber class]]) return std::nullopt;
  return [value doubleValue];
}

void StoreString(const std::string& key, const std::string& value) {
  NSMutableDictionary* domain = [Domain() mutableCopy];
  if (domain == nil) domain = [NSMutableDictionary dictionary];
  [domain setObject:Text(value) forKey:Text(key)];
  [[NSUserDefaults standardUserDefaults] setPersistentDomain:domain forName:Identity()];
}

std::optional<platform::Bytes> SettingsSnapshot() {
  NSDictionary* domain = Domain();
  if (domain == nil || [domain count] == 0) return std::nullopt;
  // The XML form writes a dictionary's keys in order, so equal settings give equal bytes.
  NSData* data = [NSPropertyListSerialization dataWithPropertyList:domain
                                                            format:NSPropertyListXMLFormat_v1_0
                                                           options:0
                                                             error:nullptr];
  if (data == nil) return std::nullopt;
  return platform::BytesFromNSData(data);
}

void ForgetAllSettings() {
  [[NSUserDefaults standardUserDefaults] removePersistentDomainForName:Identity()];
}
