#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

// AppKit's shared application, alerts and open panel. The application's event loop is never
// run: each alert and the open panel run their own modal loop on the main thread.
#import <AppKit/AppKit.h>
#import <CoreGraphics/CoreGraphics.h>

#include "platform/dialogs.h"
#include "platform/dialogs_without_display.h"
#include "platform/mac/foundation_bridge.h"

namespace platform {

// The values the platform's headers pass through unchanged are AppKit's own.
static_assert(kActivationPolicyRegular == NSApplicationActivationPolicyRegular);
static_assert(kActivationPolicyAccessory == NSApplicationActivationPolicyAccessory);
static_assert(kAlertStyleWarning == NSAlertStyleWarning);
static_assert(kAlertStyleInformational == NSAlertStyleInformational);
static_assert(kAlertStyleCritical == NSAlertStyleCritical);
static_assert(kAlertFirstButtonReturn == NSAlertFirstButtonReturn);
static_assert(kAlertSecondButtonReturn == NSAlertSecondButtonReturn);
static_assert(kModalResponseOK == NSModalResponseOK);
static_assert(kModalResponseCancel == NSModalResponseCancel);

namespace {

// A program started outside a login session (over ssh, or by a daemon) has no window server to
// show anything on: its dialogs go to standard error and are answered at once, and the shared
// application, which would try to connect to one, is never created.
bool HasWindowServer() {
  static const bool has = [] {
    CFDictionaryRef session = CGSessionCopyCurrentDictionary();
    if (session == nullptr) return false;
    CFRelease(session);
    return true;
  }();
  return has;
}

NSApplication* Application() { return [NSApplication sharedApplication]; }

// A dialog's window above every ordinary window, whichever application is active, so that it is
// seen even when the system refused this program activation.
void KeepInFront(NSWindow* window) { [window setLevel:NSModalPanelWindowLevel]; }

}  // namespace

void SetActivationPolicy(int policy) {
  if (!HasWindowServer()) return;
  [Application() setActivationPolicy:static_cast<NSApplicationActivationPolicy>(policy)];
}

void FinishLaunching() {
  static bool launched = false;
  if (launched || !HasWindowServer()) return;
  launched = true;
  [Application() finishLaunching];
}

// From macOS 14 activation is a request that the system may refuse (Word takes activation when it
// starts, for one), and activateIgnoringOtherApps: no longer forces it: the dialogs themselves
// make sure they are seen (KeepInFront). `activate` is declared only by the macOS 14 SDK and later,
// so an older SDK (Xcode 14) builds the older call alone; and where the oldest system the build
// runs on is 14, the older call, deprecated there, is not built at all.
void ActivateIgnoringOtherApps(bool flag) {
  if (!HasWindowServer() || !flag) return;
#if defined(__MAC_OS_X_VERSION_MAX_ALLOWED) && __MAC_OS_X_VERSION_MAX_ALLOWED >= 140000
  if (@available(macOS 14, *)) {
    [Application() activate];
    return;
  }
#endif
#if !defined(__MAC_OS_X_VERSION_MIN_REQUIRED) || __MAC_OS_X_VERSION_MIN_REQUIRED < 140000
  [Application() activateIgnoringOtherApps:YES];
#endif
}

long RunAlertModal(const Alert& alert) {
  if (!HasWindowServer()) {
    return AnswerAlertWithoutDisplay(alert);
  }
  NSAlert* shown = [[NSAlert alloc] init];
  [shown setMessageText:NSStringFromUTF8(alert.message_text)];
  [shown setInformativeText:NSStringFromUTF8(alert.informative_text)];
  [shown setAlertStyle:static_cast<NSAlertStyle>(alert.style)];
  for (const std::string& title : alert.buttons) [shown addButtonWithTitle:NSStringFromUTF8(title)];
  // Laid out now, so that its window exists and has its size before it is ordered front.
  [shown layout];
  KeepInFront([shown window]);
  [[shown window] orderFrontRegardless];
  return static_cast<long>([shown runModal]);
}

long RunOpenPanelModal(const OpenPanel& panel, std::optional<FileURL>* url) {
  if (url != nullptr) url->reset();
  if (!HasWindowServer()) {
    return AnswerOpenPanelWithoutDisplay(panel);
  }
  NSOpenPanel* picker = [NSOpenPanel openPanel];
  [picker setTitle:NSStringFromUTF8(panel.title)];
  [picker setMessage:NSStringFromUTF8(panel.message)];
  [picker setPrompt:NSStringFromUTF8(panel.prompt)];
  if (NSURL* start = panel.directory ? NSURLFromFileURL(*panel.directory) : nil) {
    [picker setDirectoryURL:start];
  }
  [picker setCanChooseDirectories:panel.can_choose_directories ? YES : NO];
  [picker setCanChooseFiles:panel.can_choose_files ? YES : NO];
  [picker setAllowsMultipleSelection:panel.allows_multiple_selection ? YES : NO];
  [picker setCanCreateDirectories:panel.can_create_directories ? YES : NO];
  // A panel hides while its application is inactive, and the picker may come up right after the
  // installer started Word for its first run, which then takes the front: it stays on screen.
  [picker setHidesOnDeactivate:NO];
  KeepInFront(picker);

  const NSInteger response = [picker runModal];
  // The panel's URL is the object through which the user's choice grants access: it becomes the
  // chosen URL's security scope.
  NSURL* chosen = [picker URL];
  if (response != NSModalResponseOK) return kModalResponseCancel;
  if (url != nullptr && chosen != nil) *url = FileURLWithSecurityScope(chosen);
  return kModalResponseOK;
}

}  // namespace platform
