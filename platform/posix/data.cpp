#include "platform/data.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/file_errors.h"

namespace platform {
namespace {

bool WriteAll(int fd, const Bytes& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

std::optional<Bytes> DataWithContentsOfURL(const FileURL& url, Error* error) {
  const std::string path = URLPath(url);
  auto fail = [&](int err) -> std::optional<Bytes> {
    ReportError(error, ErrorFromErrno(err, FileOperation::kRead, path));
    return std::nullopt;
  };
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat info;
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    const int err = S_ISDIR(info.st_mode) ? EISDIR : errno;
    close(fd);
    return fail(err);
  }
  Bytes bytes;
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::uint8_t buffer[64 * 1024];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      close(fd);
      return fail(err);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  close(fd);
  return bytes;
}

bool WriteDataToURLAtomically(const Bytes& bytes, const FileURL& url, Error* error) {
  const std::string path = URLPath(url);
  const FileURL folder = URLByDeletingLastPathComponent(url);
  std::string name = path.substr(path.rfind('/') + 1);
  // A hidden name that ends in random letters: no reader takes it for the target. The target's
  // name is cut short (never inside a UTF-8 character) so that the temporary name is no longer
  // than the longest name the target itself may have.
  constexpr std::size_t kMaxNameLength = NAME_MAX - std::char_traits<char>::length("..vq-XXXXXX");
  if (name.size() > kMaxNameLength) {
    std::size_t cut = kMaxNameLength;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  std::string temporary = URLPath(folder) + "/." + name + ".vq-XXXXXX";
  auto fail = [&](int err) {
    ReportError(error, ErrorFromErrno(err, FileOperation::kWrite, path));
    return false;
  };
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return fail(errno);
  const bool written = WriteAll(fd, bytes) && fchmod(fd, NewFileMode()) == 0 && fsync(fd) == 0;
  int err = written ? 0 : errno;
  if (close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && rename(temporary.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) {
    unlink(temporary.c_str());
    return fail(err);
  }
  return true;
}

}  // namespace platform
