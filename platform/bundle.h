// The main bundle: the .app folder that holds the running executable (X.app/Contents/MacOS/X).
#pragma once

#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/url.h"

namespace platform {

// The bundle folder, or nothing when the program does not run from inside a bundle.
std::optional<FileURL> MainBundleURL();

// URLForResource:withExtension:: Contents/Resources/<name>.<extension> when that file exists;
// nothing when it does not, or outside a bundle.
std::optional<FileURL> MainBundleURLForResource(const std::string& name,
                                                const std::string& extension);

// The application identity: CFBundleIdentifier of the bundle's Info.plist; outside a bundle
// (or without one) the executable's file name. Read once per run: a later read gives the same
// (macOS: the bundle keeps the Info.plist dictionary it first read).
// - Linux: empty when the bundle's Info.plist is there and could not be read or parsed at that
//   first read (busy, no permission, half written): the identity is then unknown for the run,
//   never the executable's name.
std::string MainBundleIdentifier();

// CFBundleName of the bundle, else the executable's file name.
std::string MainBundleName();

// A string value of a bundle's Contents/Info.plist, or nothing. When the file itself could not be
// read, the read's error goes to `*error` (when given); on macOS, where the bundle's dictionary
// comes from Foundation, no error is given.
std::optional<std::string> InfoPlistString(const FileURL& bundle, const std::string& key,
                                           Error* error = nullptr);

}  // namespace platform
