#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/immutable_item.h"

bool SetImmutableFlag(const std::string& path, bool on, std::string* why_not) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    *why_not = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  int flags = 0;
  bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (!done) {
    *why_not = std::string(
                   "the immutable flag cannot be set here (it needs CAP_LINUX_IMMUTABLE "
                   "and a file system that keeps it): ") +
               std::strerror(errno);
  }
  close(fd);
  return done;
}
