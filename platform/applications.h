// Applications: .app bundles in ~/Applications or /Applications (directly, or one folder deep),
// known by their CFBundleIdentifier.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/url.h"

namespace platform {

// URLForApplicationWithBundleIdentifier:: the bundle folder, or nothing when none is installed.
std::optional<FileURL> URLForApplicationWithBundleIdentifier(const std::string& bundle_id);

// openURL: with an application bundle: starts its CFBundleExecutable detached from this process.
// True when the executable was started; false when it could not be.
bool OpenApplicationAtURL(const FileURL& application);

// runningApplicationsWithBundleIdentifier: count: how many processes of this user run an
// executable inside an installed bundle with that identifier.
std::size_t RunningApplicationCountWithBundleIdentifier(const std::string& bundle_id);

}  // namespace platform
