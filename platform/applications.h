// Applications: .app bundles in ~/Applications or /Applications (directly, or one folder deep),
// known by their CFBundleIdentifier.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/url.h"

namespace platform {

// URLForApplicationWithBundleIdentifier:: the bundle folder, or nothing when none is installed.
// Bundles are searched in a fixed order (~/Applications before /Applications, then by name); the
// first whose executable can be started is chosen, else the first found.
std::optional<FileURL> URLForApplicationWithBundleIdentifier(const std::string& bundle_id);

// openURL: with an application bundle: starts its CFBundleExecutable detached from this process.
// True when the executable was started, or when the application already runs for this user (it is
// not started twice, also not by programs opening it at the same moment); false when it could not
// be started.
bool OpenApplicationAtURL(const FileURL& application);

// runningApplicationsWithBundleIdentifier: count: how many processes of this user run an
// executable inside an installed bundle with that identifier.
std::size_t RunningApplicationCountWithBundleIdentifier(const std::string& bundle_id);

}  // namespace platform
