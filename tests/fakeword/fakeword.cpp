// A stand-in for Microsoft Word, for the end-to-end tests. Started from its bundle, it:
//   - appends its pid, one line, to $HOME/fakeword-started.log, so a test sees that it was started;
//   - makes Word's Documents folder in its container after the delay in its Info.plist
//     (key VeloquinFolderDelay: seconds as a string, or "never"; no key means at once), as Word
//     does on its first start;
//   - then gives the container's Data folder the permissions in VeloquinDataFolderMode (octal, as
//     a string; no key leaves them alone): "000" stands for a user who refused access to Word's
//     container, so that every lookup inside it is denied;
//   - keeps running, so that "Word is running" can be observed, until SIGTERM or SIGINT, or for
//     at most ten minutes, so a forgotten copy cannot outlive a test run for long.
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace {

constexpr char kDelayKey[] = "VeloquinFolderDelay";
constexpr char kDataModeKey[] = "VeloquinDataFolderMode";
constexpr char kDataPath[] = "Library/Containers/com.microsoft.Word/Data";
constexpr char kDocumentsPath[] = "Library/Containers/com.microsoft.Word/Data/Documents";
constexpr char kStartedLog[] = "fakeword-started.log";
constexpr std::chrono::seconds kLifetime{600};

using Clock = std::chrono::steady_clock;

std::string ExecutablePath() {
  char buffer[PATH_MAX];
  const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// The string value of `key` in a flat XML property list: the <string> that follows
// <key>key</key>. Our own Info.plist is all this reads, so a plain text search is enough.
std::optional<std::string> PlistString(const std::string& plist, const std::string& key) {
  const std::string key_element = "<key>" + key + "</key>";
  const std::size_t at = plist.find(key_element);
  if (at == std::string::npos) return std::nullopt;
  const std::string open = "<string>";
  const std::size_t start = plist.find(open, at + key_element.size());
  const std::size_t next_key = plist.find("<key>", at + key_element.size());
  if (start == std::string::npos || (next_key != std::string::npos && next_key < start)) {
    return std::nullopt;
  }
  const std::size_t end = plist.find("</string>", start);
  if (end == std::string::npos) return std::nullopt;
  return plist.substr(start + open.size(), end - start - open.size());
}

std::string InfoPlistText() {
  const std::filesystem::path plist_path =
      std::filesystem::path(ExecutablePath()).parent_path().parent_path() / "Info.plist";
  std::ifstream in(plist_path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Seconds until the Documents folder is made; nothing for "never".
// Returns false when the Info.plist holds a value that is neither.
bool FolderDelay(std::optional<double>* delay) {
  const auto value = PlistString(InfoPlistText(), kDelayKey);
  if (!value) {
    *delay = 0.0;
    return true;
  }
  if (*value == "never") {
    delay->reset();
    return true;
  }
  char* end = nullptr;
  const double seconds = std::strtod(value->c_str(), &end);
  if (value->empty() || *end != '\0' || !std::isfinite(seconds) || seconds < 0.0) return false;
  *delay = seconds;
  return true;
}

// The permissions for the Data folder; nothing to leave them alone. Returns false when the
// Info.plist holds a value that is not an octal mode.
bool DataFolderMode(std::optional<mode_t>* mode) {
  const auto value = PlistString(InfoPlistText(), kDataModeKey);
  mode->reset();
  if (!value) return true;
  char* end = nullptr;
  const unsigned long bits = std::strtoul(value->c_str(), &end, 8);
  if (value->empty() || *end != '\0' || bits > 07777) return false;
  *mode = static_cast<mode_t>(bits);
  return true;
}

// Makes Data/Documents in Word's container. With a mode for Data, Data is made under another
// name, given the mode and renamed into place, so that nobody sees it before it has the mode.
bool MakeContainer(const std::filesystem::path& home, const std::optional<mode_t>& data_mode) {
  std::error_code error;
  if (!data_mode)
    return std::filesystem::create_directories(home / kDocumentsPath, error) || !error;
  const std::filesystem::path data = home / kDataPath;
  const std::filesystem::path made = data.string() + ".new";
  std::filesystem::create_directories(made / "Documents", error);
  return !error && chmod(made.c_str(), *data_mode) == 0 && rename(made.c_str(), data.c_str()) == 0;
}

bool AppendStartedLine(const std::filesystem::path& home) {
  std::ofstream log(home / kStartedLog, std::ios::app);
  log << getpid() << '\n';
  return static_cast<bool>(log.flush());
}

// Waits for SIGTERM or SIGINT until `until`; true when one came.
bool SignalledBefore(const sigset_t& signals, Clock::time_point until) {
  for (;;) {
    const auto left = until - Clock::now();
    if (left <= Clock::duration::zero()) return false;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(left);
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(left - seconds);
    const timespec timeout{static_cast<time_t>(seconds.count()),
                           static_cast<long>(nanoseconds.count())};
    if (sigtimedwait(&signals, nullptr, &timeout) > 0) return true;
    if (errno != EAGAIN && errno != EINTR) return false;
  }
}

}  // namespace

int main() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigprocmask(SIG_BLOCK, &signals, nullptr);
  const Clock::time_point started = Clock::now();

  const char* home_env = std::getenv("HOME");
  if (home_env == nullptr || home_env[0] != '/') {
    std::fprintf(stderr, "fakeword: HOME is not an absolute path\n");
    return 2;
  }
  const std::filesystem::path home = home_env;
  std::optional<double> delay;
  if (!FolderDelay(&delay)) {
    std::fprintf(stderr, "fakeword: %s in Info.plist is neither seconds nor \"never\"\n",
                 kDelayKey);
    return 2;
  }
  std::optional<mode_t> data_mode;
  if (!DataFolderMode(&data_mode)) {
    std::fprintf(stderr, "fakeword: %s in Info.plist is not an octal mode\n", kDataModeKey);
    return 2;
  }
  if (!AppendStartedLine(home)) {
    std::fprintf(stderr, "fakeword: cannot append to %s\n", (home / kStartedLog).c_str());
    return 2;
  }

  const Clock::time_point end = started + kLifetime;
  if (delay && *delay < std::chrono::duration<double>(kLifetime).count()) {
    const auto folder_time = started + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(*delay));
    if (SignalledBefore(signals, folder_time)) return 0;
    if (!MakeContainer(home, data_mode)) {
      std::fprintf(stderr, "fakeword: cannot make %s\n", (home / kDocumentsPath).c_str());
    }
  }
  SignalledBefore(signals, end);
  return 0;
}
