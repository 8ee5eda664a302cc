// Applications: .app bundles in ~/Applications or /Applications (directly, or one folder deep),
// known by their CFBundleIdentifier.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/url.h"

namespace platform {

// URLForApplicationWithBundleIdentifier:: the bundle folder, or nothing when none is installed.
// Nothing with an error (through `error`, when given) when that cannot be told: a bundle that may
// be the one asked for could not be looked into. On macOS Launch Services answers from its own
// database, and no error is ever given.
// Bundles are searched in a fixed order (~/Applications before /Applications, then by name); the
// first whose executable can be started is chosen, else the first found.
// - Linux: a bundle whose Info.plist could not be read (busy beyond the wait for busy files, no
//   permission, no descriptor left) or a folder that could not be listed (~/Applications, say) may
//   hold the one asked for; when no copy is found, the error is the first such look's. An
//   Info.plist that reads but names no identifier, or does not parse, is no such copy.
// - Linux: a copy that someone other than this user and root owns or may change (its bundle,
//   Contents, Contents/MacOS or executable) is passed over, here and when opening: it would run
//   as this user.
std::optional<FileURL> URLForApplicationWithBundleIdentifier(const std::string& bundle_id,
                                                             Error* error = nullptr);

// openApplicationAtURL:configuration:completionHandler: with an application bundle: asks for it
// to be started, and brought to the front when `activates` is true (Foundation's default). True
// when the request was accepted. It does not wait for the application to finish starting.
// - macOS: true unless Launch Services reports an error within a few seconds; a launch that has
//   not answered by then counts as accepted (it is under way).
// - Linux: starts the CFBundleExecutable detached from this process (SIGXFSZ at its default);
//   when it cannot be started, the other installed copies with the bundle's identifier are tried
//   in the search order. True when one was started, or when any copy with that identifier already
//   runs for this user (it is not started twice, also not by programs opening it at the same
//   moment: they take turns through a lock file that only this user can reach, in
//   $XDG_RUNTIME_DIR/veloquin-launch, else in the cache folder's, and go on without their turn
//   after two seconds); false when no copy could be started. `activates` is ignored: which
//   window is in front is the window manager's choice.
bool OpenApplicationAtURL(const FileURL& application, bool activates = true);

// runningApplicationsWithBundleIdentifier: count.
// - Linux: how many processes of this user run the executable that an installed bundle with that
//   identifier names (through a link to it, or as a script its interpreter runs); a helper program
//   elsewhere in the bundle does not count. A process whose own /proc/<pid>/exe cannot be read
//   (not dumpable, its main thread ended) is known by another thread's, else by its arguments.
std::size_t RunningApplicationCountWithBundleIdentifier(const std::string& bundle_id);

// openURL: of the shared workspace: asks the system to open `url` (a settings pane's
// x-apple.systempreferences: address, say) with the application that handles its scheme. True
// when the system took the request.
// - Linux: no application here handles such addresses: nothing is opened, the address is written
//   to standard error with the reason, and the answer is false.
bool OpenURL(const std::string& url);

}  // namespace platform
