#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

// Applications as Launch Services knows them, wherever they are installed.
#import <AppKit/AppKit.h>

#include "platform/applications.h"
#include "platform/mac/foundation_bridge.h"

namespace platform {
namespace {

// How long a launch request waits for Launch Services to say whether it failed.
constexpr NSTimeInterval kLaunchAnswerSeconds = 5.0;

}  // namespace

std::optional<FileURL> URLForApplicationWithBundleIdentifier(const std::string& bundle_id) {
  NSURL* application = [[NSWorkspace sharedWorkspace]
      URLForApplicationWithBundleIdentifier:NSStringFromUTF8(bundle_id)];
  if (application == nil) return std::nullopt;
  FileURL result = FileURLFromNSURL(application, nullptr);
  result.is_directory = true;
  return result;
}

bool OpenApplicationAtURL(const FileURL& application, bool activates) {
  NSURL* bundle = NSURLFromFileURL(application);
  if (bundle == nil) return false;
  NSWorkspaceOpenConfiguration* configuration = [NSWorkspaceOpenConfiguration configuration];
  [configuration setActivates:activates ? YES : NO];
  // The answer comes on a queue of AppKit's, never this thread's: it is waited for here, with a
  // bound. The state the handler sets is shared (__block) and outlives this call, so a late
  // answer finds it still there.
  NSCondition* answered = [[NSCondition alloc] init];
  __block bool done = false;
  __block bool failed = false;
  [[NSWorkspace sharedWorkspace] openApplicationAtURL:bundle
                                        configuration:configuration
                                    completionHandler:^(NSRunningApplication*, NSError* error) {
                                      [answered lock];
                                      failed = error != nil;
                                      done = true;
                                      [answered signal];
                                      [answered unlock];
                                    }];
  NSDate* deadline = [NSDate dateWithTimeIntervalSinceNow:kLaunchAnswerSeconds];
  [answered lock];
  while (!done && [answered waitUntilDate:deadline]) {
  }
  // No answer yet: Launch Services took the request and the launch is still under way (Word's
  // first start on a slow disk, or the system's check of a newly downloaded copy, takes longer).
  // Calling that a failure would tell the user Word cannot be opened while it is starting.
  const bool accepted = !done || !failed;
  [answered unlock];
  return accepted;
}

std::size_t RunningApplicationCountWithBundleIdentifier(const std::string& bundle_id) {
  NSArray* running =
      [NSRunningApplication runningApplicationsWithBundleIdentifier:NSStringFromUTF8(bundle_id)];
  return static_cast<std::size_t>([running count]);
}

}  // namespace platform
