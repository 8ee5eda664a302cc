#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

// Applications as Launch Services knows them, wherever they are installed.
#import <AppKit/AppKit.h>
#include <dispatch/dispatch.h>

#include "platform/applications.h"
#include "platform/mac/foundation_bridge.h"

namespace platform {
namespace {

// How long a launch request waits for Launch Services to say whether it failed.
constexpr int64_t kLaunchAnswerNanoseconds = 5 * NSEC_PER_SEC;

// From macOS 14 an application comes in front only when the one in front lets it: ours, in front
// since its last dialog, hands the activation over to the application it is about to open.
void YieldActivationTo(NSURL* application) {
#if __MAC_OS_X_VERSION_MAX_ALLOWED >= 140000
  if (@available(macOS 14, *)) {
    NSString* identifier = [[NSBundle bundleWithURL:application] bundleIdentifier];
    if (identifier != nil) {
      [NSApp yieldActivationToApplicationWithBundleIdentifier:identifier];
    }
  }
#else
  (void)application;
#endif
}

}  // namespace

std::optional<FileURL> URLForApplicationWithBundleIdentifier(const std::string& bundle_id,
                                                             Error* /*error*/) {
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
  if (activates) YieldActivationTo(bundle);
  NSWorkspaceOpenConfiguration* configuration = [NSWorkspaceOpenConfiguration configuration];
  [configuration setActivates:activates ? YES : NO];
  // The answer comes on a queue of AppKit's, never this thread's: it is waited for here, with a
  // bound measured on a clock that a change of the date does not move (dispatch_time from now is
  // the system's uptime clock). The state the handler sets is shared (__block) and outlives this
  // call, so a late answer finds it still there.
  dispatch_semaphore_t answered = dispatch_semaphore_create(0);
  __block bool failed = false;
  [[NSWorkspace sharedWorkspace] openApplicationAtURL:bundle
                                        configuration:configuration
                                    completionHandler:^(NSRunningApplication*, NSError* error) {
                                      failed = error != nil;
                                      dispatch_semaphore_signal(answered);
                                    }];
  const bool done = dispatch_semaphore_wait(
                        answered, dispatch_time(DISPATCH_TIME_NOW, kLaunchAnswerNanoseconds)) == 0;
  // No answer yet: Launch Services took the request and the launch is still under way (Word's
  // first start on a slow disk, or the system's check of a newly downloaded copy, takes longer).
  // Calling that a failure would tell the user Word cannot be opened while it is starting. The
  // semaphore's signal orders the handler's write before this read.
  return !done || !failed;
}

bool OpenURL(const std::string& url) {
  NSURL* address = [NSURL URLWithString:NSStringFromUTF8(url)];
  return address != nil && [[NSWorkspace sharedWorkspace] openURL:address];
}

std::size_t RunningApplicationCountWithBundleIdentifier(const std::string& bundle_id) {
  NSArray* running =
      [NSRunningApplication runningApplicationsWithBundleIdentifier:NSStringFromUTF8(bundle_id)];
  return static_cast<std::size_t>([running count]);
}

}  // namespace platform
