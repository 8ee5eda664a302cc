#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

#include "platform/bundle.h"

#include "platform/file_manager.h"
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

// The Resources folder and the file's name, looked up afresh: NSBundle's own lookup
// (URLForResource:withExtension:) answers from a listing of the folder that CoreFoundation keeps
// for the life of the bundle object, so a file that was missing once would stay missing.
std::optional<FileURL> MainBundleURLForResource(const std::string& name,
                                                const std::string& extension) {
  if (!RunsInsideApplicationBundle()) return std::nullopt;
  NSURL* resources = [Main() resourceURL];
  if (resources == nil) return std::nullopt;
  const FileURL file = URLByAppendingPathComponent(
      FileURLFromNSURL(resources, nullptr), extension.empty() ? name : name + "." + extension);
  if (!FileExistsAtPath(URLPath(file))) return std::nullopt;
  return file;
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

std::optional<std::string> InfoPlistString(const FileURL& bundle, const std::string& key,
                                           Error* /*error*/) {
  NSURL* folder = NSURLFromFileURL(bundle);
  NSBundle* other = folder != nil ? [NSBundle bundleWithURL:folder] : nil;
  if (other == nil) return std::nullopt;
  return StringValue([[other infoDictionary] objectForKey:NSStringFromUTF8(key)]);
}

}  // namespace platform
