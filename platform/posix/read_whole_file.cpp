#include "platform/posix/read_whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/file_errors.h"

namespace platform {

std::optional<Bytes> ReadWholeFile(const std::string& path, std::size_t limit, Error* error) {
  auto fail = [&](Error failure) -> std::optional<Bytes> {
    ReportError(error, std::move(failure));
    return std::nullopt;
  };
  // Opened without waiting: a FIFO must not block the program before it is refused below.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return fail(ErrorFromErrno(errno, FileOperation::kRead, path));
  auto fail_closing = [&](Error failure) {
    close(fd);
    return fail(std::move(failure));
  };
  const Error too_large = FileError(kFileReadTooLargeError, FileOperation::kRead, path,
                                    "文件大于 " + std::to_string(limit / 1024) + " KB");
  struct stat info;
  if (fstat(fd, &info) != 0) return fail_closing(ErrorFromErrno(errno, FileOperation::kRead, path));
  if (S_ISDIR(info.st_mode))
    return fail_closing(ErrorFromErrno(EISDIR, FileOperation::kRead, path));
  if (!S_ISREG(info.st_mode)) {
    return fail_closing(
        FileError(kFileReadUnknownError, FileOperation::kRead, path, "它不是普通文件"));
  }
  if (static_cast<std::uintmax_t>(info.st_size) > limit) return fail_closing(too_large);

  // Read to the limit and one byte past it, whatever the size said: the file may grow meanwhile.
  Bytes bytes;
  bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const std::size_t wanted = std::min(sizeof buffer, limit + 1 - bytes.size());
    const ssize_t n = read(fd, buffer, wanted);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail_closing(ErrorFromErrno(errno, FileOperation::kRead, path));
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
    if (bytes.size() > limit) return fail_closing(too_large);
  }
  close(fd);
  return bytes;
}
}  // namespace platform
