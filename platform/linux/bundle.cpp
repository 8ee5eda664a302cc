#include "platform/bundle.h"

#include <limits.h>
#include <unistd.h>

#include "platform/error.h"
#include "platform/file_manager.h"
#include "platform/linux/property_list.h"

namespace platform {
namespace {

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string LastComponent(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// The dictionary of a bundle's Contents/Info.plist. Nothing when the file could not be read, with
// the read's error in `*error` (when given), or when it holds no property list (no error then).
// Info.plist files of other programs' bundles are read too: the read is bounded, and refuses
// anything but a regular file, so a huge or hostile one costs nothing.
std::optional<PlistDictionary> InfoPlistDictionary(const FileURL& bundle, Error* error) {
  const auto bytes =
      DataWithContentsOfURL(URLByAppendingPathComponent(bundle, "Contents/Info.plist"), error);
  if (!bytes) return std::nullopt;
  return ParsePropertyList(*bytes);
}

std::string ExecutableName() { return LastComponent(ExecutablePath()); }

}  // namespace

std::optional<FileURL> MainBundleURL() {
  const FileURL executable = FileURLWithPath(ExecutablePath(), false);
  const FileURL macos = URLByDeletingLastPathComponent(executable);
  const FileURL contents = URLByDeletingLastPathComponent(macos);
  const FileURL bundle = URLByDeletingLastPathComponent(contents);
  if (LastComponent(macos.path) != "MacOS" || LastComponent(contents.path) != "Contents" ||
      !bundle.path.ends_with(".app")) {
    return std::nullopt;
  }
  return bundle;
}

std::optional<FileURL> MainBundleURLForResource(const std::string& name,
                                                const std::string& extension) {
  const auto bundle = MainBundleURL();
  if (!bundle) return std::nullopt;
  const FileURL resource = URLByAppendingPathComponent(
      *bundle, "Contents/Resources/" + name + (extension.empty() ? "" : "." + extension));
  if (!FileExistsAtPath(resource.path)) return std::nullopt;
  return resource;
}

std::optional<std::string> InfoPlistString(const FileURL& bundle, const std::string& key,
                                           Error* error) {
  const auto dictionary = InfoPlistDictionary(bundle, error);
  if (!dictionary) return std::nullopt;
  const PlistValue* value = FindPlistValueOfKind(*dictionary, key, PlistValue::Kind::kString);
  return value != nullptr ? std::optional<std::string>(value->text) : std::nullopt;
}

namespace {

// The identity as the bundle's Info.plist gives it now; the executable's name outside a bundle,
// for a bundle without an Info.plist, or one that names no usable identifier (one that could reach
// outside the preferences folder is not used). Empty when the Info.plist is there and could not be
// read (busy, no permission) or parsed (half written): the identity is not known then, and the
// executable's name would be another program's settings.
std::string ReadMainBundleIdentifier() {
  const auto bundle = MainBundleURL();
  if (!bundle) return ExecutableName();
  Error error;
  const auto dictionary = InfoPlistDictionary(*bundle, &error);
  if (!dictionary) {
    const bool missing =
        error.domain == kCocoaErrorDomain && error.code == kFileReadNoSuchFileError;
    return missing ? ExecutableName() : std::string();
  }
  const PlistValue* value =
      FindPlistValueOfKind(*dictionary, "CFBundleIdentifier", PlistValue::Kind::kString);
  if (value != nullptr && !value->text.empty() && value->text.find('/') == std::string::npos &&
      value->text != "." && value->text != "..") {
    return value->text;
  }
  return ExecutableName();
}

}  // namespace

// Read once per run: what a later read finds (the file busy or being replaced) never moves the
// settings to another file mid-run.
std::string MainBundleIdentifier() {
  static const std::string identity = ReadMainBundleIdentifier();
  return identity;
}

std::string MainBundleName() {
  const auto bundle = MainBundleURL();
  auto name = bundle ? InfoPlistString(*bundle, "CFBundleName") : std::nullopt;
  return name && !name->empty() ? *name : ExecutableName();
}

}  // namespace platform
