// Every read takes the file afresh and every change rewrites it at once, so two programs (or
// two runs) sharing an identity see each other's values, and nothing waits for a flush.
#include "platform/settings.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/bundle.h"
#include "platform/file_manager.h"
#include "platform/linux/exclusive_turn.h"
#include "platform/linux/property_list.h"
#include "platform/posix/read_whole_file.h"

namespace platform {
namespace {

// The installer keeps the packaged manifest in its settings, in base64 (a third larger), beside
// a bookmark: twice the largest file read whole holds that.
constexpr std::size_t kMaxSettingsFileSize = 2 * kMaxDataFileSize;

// Nothing while the program's identity is not known: its settings are then nobody's file.
std::optional<FileURL> SettingsFileURL() {
  const std::string identity = MainBundleIdentifier();
  if (identity.empty()) return std::nullopt;
  return URLByAppendingPathComponent(HomeDirectoryForCurrentUser(),
                                     "Library/Preferences/" + identity + ".plist");
}

// The settings as read, and what stands at the settings path when they could not be read.
struct LoadedSettings {
  enum class State {
    kUsable,       // read, or nothing there: a change is written
    kNotSettings,  // opened, and no settings file (its bytes do not parse, too large, no regular
                   // file): it is moved aside before a change is written
    kRefused,      // could not be opened or read (no permission, busy for longer than a read
                   // waits, an I/O error): nothing is known of what it holds, so it stays as it
                   // is and no change is made
  };
  PlistDictionary values;
  State state = State::kUsable;
};

LoadedSettings Load(const FileURL& file) {
  // Bytes that do not parse may be a file that another program is writing in place: they are
  // read again until they parse, for as long as a busy file is waited for, and only then taken
  // for a file that is no settings file.
  BusyFileWait half_written(file.path);
  for (;;) {
    Error error;
    WholeFileFailure failure = WholeFileFailure::kNotRead;
    const auto bytes = ReadWholeFile(file.path, kMaxSettingsFileSize, &error, &failure);
    if (!bytes) {
      if (failure == WholeFileFailure::kNotAFile) return {{}, LoadedSettings::State::kNotSettings};
      const bool missing =
          error.domain == kCocoaErrorDomain && error.code == kFileReadNoSuchFileError;
      return {{}, missing ? LoadedSettings::State::kUsable : LoadedSettings::State::kRefused};
    }
    if (auto values = ParsePropertyList(*bytes)) {
      return {std::move(*values), LoadedSettings::State::kUsable};
    }
    if (!half_written.PauseAgain()) return {{}, LoadedSettings::State::kNotSettings};
  }
}

// Programs of this user that change the same settings at the same moment take turns, from the
// read to the rename, so that none writes over a key another has just added: an advisory lock on
// the preferences folder, waited for as long as a few changes take.
int OpenSettingsFolder(const FileURL& file) {
  return open(URLPath(URLByDeletingLastPathComponent(file)).c_str(),
              O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
}
constexpr std::chrono::milliseconds kSettingsTurnPatience{2000};

// What is left of the run's patience for the settings' turns: the waits that ran out (a program
// that hangs holding the turn) together last at most kSettingsTurnPatience, so that such a
// program costs a run (and its installer, which changes the settings three times) that long once,
// not once per change. A wait that ended with the turn taken costs nothing.
std::chrono::milliseconds& SettingsTurnPatienceLeft() {
  static std::chrono::milliseconds left = kSettingsTurnPatience;
  return left;
}

// Moves what stands at the settings path aside, under a name that says it was unreadable and when
// it was found so, never over another file. False when it cannot be moved.
bool MoveAside(const std::string& path) {
  char when[32];
  const std::time_t now = std::time(nullptr);
  struct tm utc;
  std::strftime(when, sizeof when, "%Y%m%d-%H%M%S", gmtime_r(&now, &utc));
  const std::string base = path + ".unreadable-" + when;
  for (int i = 0; i < 100; ++i) {
    const std::string aside = i == 0 ? base : base + "-" + std::to_string(i);
    if (renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) {
      return true;
    }
    if (errno == EINVAL) {
      // A file system that cannot rename without replacing: the name is looked at first.
      struct stat info;
      if (lstat(aside.c_str(), &info) != 0 && errno == ENOENT) {
        return rename(path.c_str(), aside.c_str()) == 0;
      }
    } else if (errno != EEXIST) {
      return false;
    }
  }
  return false;
}

// A settings file that cannot be read holds the user's other keys as far as anyone knows: one that
// is no settings file is moved aside before the first change, and nothing is written while it
// cannot be; one that could not be read at all is left as it is, and the change is not made.
// Nor is a change that would make the settings larger than they are read: the writer never
// writes a file its own reader would refuse (and a later change move aside).
void Store(const std::string& key, PlistValue value) {
  const auto file = SettingsFileURL();
  if (!file) return;
  CreateDirectoryAtURL(URLByDeletingLastPathComponent(*file), true, nullptr);
  const ExclusiveTurn turn([&] { return OpenSettingsFolder(*file); }, SettingsTurnPatienceLeft());
  LoadedSettings settings = Load(*file);
  if (settings.state == LoadedSettings::State::kRefused) return;
  SetPlistValue(settings.values, key, std::move(value));
  const Bytes bytes = SerializePropertyList(settings.values);
  if (bytes.size() > kMaxSettingsFileSize) return;
  if (settings.state == LoadedSettings::State::kNotSettings && !MoveAside(file->path)) return;
  WriteDataToURLAtomically(bytes, *file, nullptr);
}

}  // namespace

std::string SettingsFilePathForTest() {
  const auto file = SettingsFileURL();
  return file ? file->path : std::string();
}

std::optional<Bytes> SettingsDataForKey(const std::string& key) {
  const auto file = SettingsFileURL();
  if (!file) return std::nullopt;
  const LoadedSettings settings = Load(*file);
  const PlistValue* value = FindPlistValueOfKind(settings.values, key, PlistValue::Kind::kData);
  return value != nullptr ? std::optional<Bytes>(value->data) : std::nullopt;
}

void SettingsSetData(const std::string& key, const Bytes& value) {
  PlistValue entry;
  entry.kind = PlistValue::Kind::kData;
  entry.data = value;
  Store(key, std::move(entry));
}

void SettingsSetDouble(const std::string& key, double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", value);
  PlistValue entry;
  entry.kind = PlistValue::Kind::kReal;
  entry.text = text;
  Store(key, std::move(entry));
}

void SettingsRemoveObjectForKey(const std::string& key) {
  const auto file = SettingsFileURL();
  if (!file) return;
  const ExclusiveTurn turn([&] { return OpenSettingsFolder(*file); }, SettingsTurnPatienceLeft());
  LoadedSettings settings = Load(*file);
  // Nothing to remove, or nothing readable to remove it from: the file is left as it is.
  if (FindPlistValue(settings.values, key) == nullptr) return;
  RemovePlistValue(settings.values, key);
  WriteDataToURLAtomically(SerializePropertyList(settings.values), *file, nullptr);
}

void ForgetSettingsTurnWaitsForTest() { SettingsTurnPatienceLeft() = kSettingsTurnPatience; }

}  // namespace platform
