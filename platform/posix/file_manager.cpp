#include "platform/file_manager.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/file_errors.h"

namespace platform {
namespace {

// Removes `name` inside the folder `parent_fd` without following symbolic links: a link is
// unlinked, a folder emptied first. Returns 0 or the errno of the first failure.
int RemoveEntryAt(int parent_fd, const char* name) {
  if (unlinkat(parent_fd, name, 0) == 0) return 0;
  if (errno != EISDIR && errno != EPERM) return errno;
  const int unlink_errno = errno;
  struct stat info;
  if (fstatat(parent_fd, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISDIR(info.st_mode)) return unlink_errno;

  const int fd = openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno;
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    const int err = errno;
    close(fd);
    return err;
  }
  int result = 0;
  while (struct dirent* entry = readdir(dir)) {
    const std::string child = entry->d_name;
    if (child == "." || child == "..") continue;
    result = RemoveEntryAt(dirfd(dir), entry->d_name);
    if (result != 0) break;
  }
  closedir(dir);
  if (result != 0) return result;
  return unlinkat(parent_fd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

bool IsFolder(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// mkdir -p, from the end: the folder itself first, so that the common case (its parent exists)
// takes one call, and the parents only when one is missing. Returns 0 or the errno.
int MakeFolderWithParents(const std::string& path) {
  if (mkdir(path.c_str(), 0777) == 0) return 0;
  const int err = errno;
  if (err == EEXIST) return IsFolder(path) ? 0 : EEXIST;
  // A missing folder, or a file, somewhere above: the parent's creation finds out which.
  if (err != ENOENT && err != ENOTDIR) return err;
  const auto slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return err;
  // Something other than a folder where a parent belongs is a file on the way, not in the way:
  // ENOTDIR, as Foundation reports it (code 512), where a file at the end is EEXIST (516).
  const int parent = MakeFolderWithParents(path.substr(0, slash));
  if (parent != 0) return parent == EEXIST ? ENOTDIR : parent;
  if (mkdir(path.c_str(), 0777) == 0) return 0;
  return errno == EEXIST && IsFolder(path) ? 0 : errno;
}

}  // namespace

bool RemoveItemAtURL(const FileURL& url, Error* error) {
  const std::string path = URLPath(url);
  if (!IsUsablePath(path)) {
    ReportError(error, InvalidPathError(FileOperation::kRemove, path));
    return false;
  }
  struct stat info;
  if (lstat(path.c_str(), &info) != 0) {
    ReportError(error, ErrorFromErrno(errno, FileOperation::kRemove, path));
    return false;
  }
  const int err = RemoveEntryAt(AT_FDCWD, path.c_str());
  if (err == 0) return true;
  ReportError(error, ErrorFromErrno(err, FileOperation::kRemove, path));
  return false;
}

bool RemoveSymbolicLinkAtURL(const FileURL& url) {
  const std::string path = URLPath(url);
  struct stat info;
  // unlink() never removes a folder, even one put there after the look.
  return IsUsablePath(path) && lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
         unlink(path.c_str()) == 0;
}

bool AttributesOfItemAtPath(const std::string& path, Error* error) {
  if (!IsUsablePath(path)) {
    ReportError(error, InvalidPathError(FileOperation::kAttributes, path));
    return false;
  }
  struct stat info;
  if (lstat(path.c_str(), &info) == 0) return true;
  ReportError(error, ErrorFromErrno(errno, FileOperation::kAttributes, path));
  return false;
}

bool FileExistsAtPath(const std::string& path) {
  struct stat info;
  return IsUsablePath(path) && stat(path.c_str(), &info) == 0;
}

std::optional<bool> ItemsAreTheSame(const FileURL& a, const FileURL& b) {
  struct stat first;
  struct stat second;
  if (!IsUsablePath(a.path) || !IsUsablePath(b.path) || stat(a.path.c_str(), &first) != 0 ||
      stat(b.path.c_str(), &second) != 0) {
    return std::nullopt;
  }
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

FileURL HomeDirectoryForCurrentUser() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return FileURLWithPath(home, true);
  const struct passwd* entry = getpwuid(getuid());
  return FileURLWithPath(entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/", true);
}

FileURL TemporaryDirectory() {
  const char* tmp = std::getenv("TMPDIR");
  return FileURLWithPath(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp", true);
}

bool CreateDirectoryAtURL(const FileURL& url, bool with_intermediate_directories, Error* error) {
  const std::string path = URLPath(url);
  if (!IsUsablePath(path)) {
    ReportError(error, InvalidPathError(FileOperation::kCreateFolder, path));
    return false;
  }
  const int err = with_intermediate_directories ? MakeFolderWithParents(path)
                                                : (mkdir(path.c_str(), 0777) == 0 ? 0 : errno);
  if (err == 0) return true;
  ReportError(error, ErrorFromErrno(err, FileOperation::kCreateFolder, path));
  return false;
}

bool CreateSymbolicLinkAtURL(const FileURL& url, const FileURL& destination) {
  if (!IsUsablePath(URLPath(url)) || !IsUsablePath(URLPath(destination))) return false;
  return symlink(URLPath(destination).c_str(), URLPath(url).c_str()) == 0;
}

}  // namespace platform
