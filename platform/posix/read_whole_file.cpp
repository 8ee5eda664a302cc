#include "platform/posix/read_whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

#include "platform/file_errors.h"

namespace platform {
namespace {

// A busy file (another process holds a lease on it, and is asked to let go by this very open; or
// it is half written) is no verdict on the file: it is looked at again, every few milliseconds,
// for a time that a holder letting go takes and that a person does not notice. A file that stays
// busy that long is taken to stay so for the run; and the run's waits together stay short, however
// many busy files it meets (Info.plists of several applications, say).
constexpr auto kBusyWaitPerFile = std::chrono::seconds(1);
constexpr auto kBusyWaitPerRun = std::chrono::seconds(3);
constexpr auto kBusyRetryPause = std::chrono::milliseconds(10);

struct BusyWaitsOfThisRun {
  std::mutex mutex;
  std::set<std::string> given_up;
  std::chrono::steady_clock::duration spent{};
};

BusyWaitsOfThisRun& BusyWaits() {
  static BusyWaitsOfThisRun waits;
  return waits;
}

// Opened without waiting: a FIFO must not block the program before it is refused below. Returns
// the descriptor, or -1 with errno set.
int OpenWithoutWaiting(const std::string& path) {
  BusyFileWait wait(path);
  for (;;) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    const int err = errno;
    if (!IsPassingRefusal(err) || !wait.PauseAgain()) {
      errno = err;
      return -1;
    }
  }
}

}  // namespace

bool IsPassingRefusal(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

BusyFileWait::BusyFileWait(std::string path) : path_(std::move(path)) {}

BusyFileWait::~BusyFileWait() {
  if (!paused_since_) return;
  BusyWaitsOfThisRun& waits = BusyWaits();
  const std::lock_guard<std::mutex> hold(waits.mutex);
  waits.spent += std::chrono::steady_clock::now() - *paused_since_;
}

bool BusyFileWait::PauseAgain() {
  const auto now = std::chrono::steady_clock::now();
  if (!paused_since_) paused_since_ = now;
  BusyWaitsOfThisRun& waits = BusyWaits();
  {
    const std::lock_guard<std::mutex> hold(waits.mutex);
    const auto waited = now - *paused_since_;
    if (!gave_up_ && (waits.given_up.count(path_) > 0 || waited >= kBusyWaitPerFile ||
                      waits.spent + waited >= kBusyWaitPerRun)) {
      gave_up_ = true;
      waits.given_up.insert(path_);
    }
    if (gave_up_) return false;
  }
  std::this_thread::sleep_for(kBusyRetryPause);
  return true;
}

void ForgetBusyFileWaitsForTest() {
  BusyWaitsOfThisRun& waits = BusyWaits();
  const std::lock_guard<std::mutex> hold(waits.mutex);
  waits.given_up.clear();
  waits.spent = {};
}

std::optional<Bytes> ReadWholeFile(const std::string& path, std::size_t limit, Error* error,
                                   WholeFileFailure* failure) {
  auto fail = [&](Error reported, WholeFileFailure how) -> std::optional<Bytes> {
    ReportError(error, std::move(reported));
    if (failure != nullptr) *failure = how;
    return std::nullopt;
  };
  if (!IsUsablePath(path)) {
    return fail(InvalidPathError(FileOperation::kRead, path), WholeFileFailure::kNotRead);
  }
  const int fd = OpenWithoutWaiting(path);
  if (fd < 0) {
    return fail(ErrorFromErrno(errno, FileOperation::kRead, path), WholeFileFailure::kNotRead);
  }
  auto fail_closing = [&](Error reported, WholeFileFailure how) {
    close(fd);
    return fail(std::move(reported), how);
  };
  const Error too_large = FileError(kFileReadTooLargeError, FileOperation::kRead, path,
                                    "文件大于 " + std::to_string(limit / 1024) + " KB");
  struct stat info;
  if (fstat(fd, &info) != 0) {
    return fail_closing(ErrorFromErrno(errno, FileOperation::kRead, path),
                        WholeFileFailure::kNotRead);
  }
  if (S_ISDIR(info.st_mode)) {
    return fail_closing(ErrorFromErrno(EISDIR, FileOperation::kRead, path),
                        WholeFileFailure::kNotAFile);
  }
  if (!S_ISREG(info.st_mode)) {
    return fail_closing(
        FileError(kFileReadUnknownError, FileOperation::kRead, path, "它不是普通文件"),
        WholeFileFailure::kNotAFile);
  }
  if (static_cast<std::uintmax_t>(info.st_size) > limit) {
    return fail_closing(too_large, WholeFileFailure::kNotAFile);
  }

  // Read to the limit and one byte past it, whatever the size said: the file may grow meanwhile.
  Bytes bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const std::size_t wanted = std::min(sizeof buffer, limit + 1 - bytes.size());
    const ssize_t n = read(fd, buffer, wanted);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      return fail_closing(ErrorFromErrno(errno, FileOperation::kRead, path),
                          WholeFileFailure::kNotRead);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (bytes.size() > limit) return fail_closing(too_large, WholeFileFailure::kNotAFile);
  }
  close(fd);
  return bytes;
}

}  // namespace platform
