#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

#include "platform/bundle.h"

#include "platform/mac/foundation_bridge.h"

namespace platform {
namespace {

NSBundle* Main() { return [NSBundle mainBundle]; }

// Foundation gives even a bare executable a main bundle: its folder. Only a .app is a bundle
// here, so that a program run outside one has no resources.
bool RunsInsideApplicationBundle() {
  return [[[[Main() bundleURL] path] pathExtension] isEqualToString:@"app"];
}

std::string ExecutableName() { return UTF8FromNSString([[NSProcessInfo processInfo] processName]); }

std::optional<std::string> StringValue(id value) {
  if (![value isKindOfClass:[NSString class]]) return std::nullopt;
  return UTF8FromNSString(value);
}

}  // namespace

std::optional<FileURL> MainBundleURL() {
  if (!RunsInsideApplicationBundle()) return std::nullopt;
  FileURL bundle = FileURLFromNSURL([Main() bundleURL], nullptr);
  bundle.is_directory = true;
  return bundle;
}

std::optional<FileURL> MainBundleURLForResource(const std::string& name,
                                                const std::string& extension) {
  if (!RunsInsideApplicationBundle()) return std::nullopt;
  NSURL* resource = [Main() URLForResource:NSStringFromUTF8(name)
                             withExtension:extension.empty() ? nil : NSStringFromUTF8(extension)];
  if (resource == nil) return std::nullopt;
  return FileURLFromNSURL(resource, nullptr);
}

std::string MainBundleIdentifier() {
  const auto identifier =
      RunsInsideApplicationBundle() ? StringValue([Main() bundleIdentifier]) : std::nullopt;
  // The identity names the settings file: one that could reach outside the preferences folder
  // is not used.
  if (identifier && !identifier->empty() && identifier->find('/') == std::string::npos &&
      *identifier != "." && *identifier != "..") {
    return *identifier;
  }
  return ExecutableName();
}

std::string MainBundleName() {
  const auto name = RunsInsideApplicationBundle()
                        ? StringValue([Main() objectForInfoDictionaryKey:@"CFBundleName"])
                        : std::nullopt;
  return name && !name->empty() ? *name : ExecutableName();
}

std::optional<std::string> InfoPlistString(const FileURL& bundle, const std::string& key) {
  NSURL* folder = NSURLFromFileURL(bundle);
  NSBundle* other = folder != nil ? [NSBundle bundleWithURL:folder] : nil;
  if (other == nil) return std::nullopt;
  return StringValue([[other infoDictionary] objectForKey:NSStringFromUTF8(key)]);
}

}  // namespace platform
