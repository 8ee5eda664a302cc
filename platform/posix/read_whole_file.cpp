#include "platform/posix/read_whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/file_errors.h"

namespace platform {
namespace {

// A busy file (another process holds a lease on it, and is asked to let go by this very open) or
// an open cut short by a signal is no verdict on the file: it is opened again, every few
// milliseconds, for a time that a holder letting go takes and that a person does not notice.
constexpr auto kBusyRetryTime = std::chrono::seconds(1);
constexpr auto kBusyRetryPause = std::chrono::milliseconds(10);

bool IsPassing(int err) { return err == EAGAIN || err == EWOULDBLOCK || err == EINTR; }

// Opened without waiting: a FIFO must not block the program before it is refused below. Returns
// the descriptor, or -1 with errno set.
int OpenWithoutWaiting(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + kBusyRetryTime;
  for (;;) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) return fd;
    const int err = errno;
    if (!IsPassing(err) || std::chrono::steady_clock::now() >= deadline) {
      errno = err;
      return -1;
    }
    if (err != EINTR) std::this_thread::sleep_for(kBusyRetryPause);
  }
}

}  // namespace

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
