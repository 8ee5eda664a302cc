#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

// Applications as Launch Services knows them, wherever they are installed.
#import <AppKit/AppKit.h>

#include "platform/applications.h"
#include "platform/mac/foundation_bridge.h"

namespace platform {

std::optional<FileURL> URLForApplicationWithBundleIdentifier(const std::string& bundle_id) {
  NSURL* application = [[NSWorkspace sharedWorkspace]
      URLForApplicationWithBundleIdentifier:NSStringFromUTF8(bundle_id)];
  if (application == nil) return std::nullopt;
  FileURL result = FileURLFromNSURL(application, nullptr);
  result.is_directory = true;
  return result;
}

bool OpenApplicationAtURL(const FileURL& application) {
  return [[NSWorkspace sharedWorkspace] openURL:NSURLFromFileURL(application)];
}

std::size_t RunningApplicationCountWithBundleIdentifier(const std::string& bundle_id) {
  NSArray* running =
      [NSRunningApplication runningApplicationsWithBundleIdentifier:NSStringFromUTF8(bundle_id)];
  return static_cast<std::size_t>([running count]);
}

}  // namespace platform
