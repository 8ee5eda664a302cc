#include "platform/data.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <random>
#include <string>

#include "platform/file_errors.h"
#include "platform/posix/read_whole_file.h"

namespace platform {
namespace {

// Temporary files of an atomic write are named "." + the target's name + ".vq-" + six random
// letters or digits: hidden, and never ending like the target, so that no reader takes one for
// it. A temporary is stale once it is older than any write takes: its writer was killed between
// making it and renaming it.
constexpr char kTemporaryMark[] = ".vq-";
constexpr std::size_t kTemporarySuffixLength = 6;
constexpr std::time_t kStaleTemporarySeconds = 5 * 60;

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

// The bytes, with the mode a new file gets, flushed to disk. Returns 0 or the errno.
int Fill(int fd, const Bytes& bytes) {
  if (!WriteAll(fd, bytes) || fchmod(fd, NewFileMode()) != 0 || fsync(fd) != 0) return errno;
  return 0;
}

// The target's name is cut short (never inside a UTF-8 character) so that the temporary name is
// no longer than the longest name the target itself may have.
std::string TemporaryPrefix(std::string name) {
  const std::size_t longest =
      NAME_MAX - 1 - std::char_traits<char>::length(kTemporaryMark) - kTemporarySuffixLength;
  if (name.size() > longest) {
    std::size_t cut = longest;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return "." + name + kTemporaryMark;
}

constexpr char kSuffixLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string RandomSuffix() {
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kSuffixLetters - 2);
  std::string suffix;
  for (std::size_t i = 0; i < kTemporarySuffixLength; ++i) suffix += kSuffixLetters[pick(random)];
  return suffix;
}

bool IsTemporaryName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + kTemporarySuffixLength || !name.starts_with(prefix)) {
    return false;
  }
  return std::all_of(
      name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(), [](char ch) {
        return std::char_traits<char>::find(kSuffixLetters, sizeof kSuffixLetters - 1, ch) !=
               nullptr;
      });
}

// Whether the entry looked at is what a killed writer of ours leaves: a regular file of this user
// with no name but this one (a temporary is linked once, and only renamed after), older than any
// write takes.
bool IsStaleTemporary(const struct stat& info, std::time_t now) {
  return S_ISREG(info.st_mode) && info.st_nlink == 1 && info.st_uid == geteuid() &&
         now - info.st_mtime > kStaleTemporarySeconds;
}

// Removes the stale temporaries of earlier writes to the same target, each named exactly as this
// code names them for that target. What remains possible: a file that this user made and named
// so, with one link and left unchanged for five minutes, cannot be told from a leftover of ours
// and goes too; and someone who may write the folder can put another file under the name between
// the look and the removal (nothing removes a name only while it holds a given file).
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  const std::time_t now = std::time(nullptr);
  while (const struct dirent* entry = readdir(dir)) {
    if (!IsTemporaryName(entry->d_name, prefix)) continue;
    struct stat info;
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        IsStaleTemporary(info, now)) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

// Writes the bytes into a new file in `folder` that gets a temporary name only once it is whole
// and flushed: until then it has no name at all (O_TMPFILE), so a writer killed meanwhile leaves
// nothing behind. Where the file system has no unnamed files, the file is made under its
// temporary name. Returns 0 with the name in `*temporary`, or the errno.
int WriteTemporary(const std::string& folder, const std::string& prefix, const Bytes& bytes,
                   std::string* temporary) {
  const int unnamed = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (unnamed >= 0) {
    int err = Fill(unnamed, bytes);
    const std::string handle = "/proc/self/fd/" + std::to_string(unnamed);
    for (int attempt = 0; err == 0 && attempt < 16; ++attempt) {
      *temporary = folder + "/" + prefix + RandomSuffix();
      if (linkat(AT_FDCWD, handle.c_str(), AT_FDCWD, temporary->c_str(), AT_SYMLINK_FOLLOW) == 0) {
        close(unnamed);
        return 0;
      }
      if (errno != EEXIST) err = errno;
    }
    close(unnamed);
    // Without /proc the file cannot be named: it is written again below, named from the start.
    if (err != ENOENT) return err != 0 ? err : EEXIST;
  } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return errno;
  }

  *temporary = folder + "/" + prefix + "XXXXXX";
  const int named = mkostemp(temporary->data(), O_CLOEXEC);
  if (named < 0) return errno;
  int err = Fill(named, bytes);
  if (close(named) != 0 && err == 0) err = errno;
  if (err != 0) unlink(temporary->c_str());
  return err;
}

}  // namespace

std::optional<Bytes> DataWithContentsOfURL(const FileURL& url, Error* error) {
  return ReadWholeFile(URLPath(url), kMaxDataFileSize, error);
}

bool WriteDataToURLAtomically(const Bytes& bytes, const FileURL& url, Error* error) {
  const std::string path = URLPath(url);
  if (!IsUsablePath(path)) {
    ReportError(error, InvalidPathError(FileOperation::kWrite, path));
    return false;
  }
  const std::string folder = URLPath(URLByDeletingLastPathComponent(url));
  const std::string prefix = TemporaryPrefix(path.substr(path.rfind('/') + 1));
  std::string temporary;
  int err = WriteTemporary(folder, prefix, bytes, &temporary);
  if (err == 0 && rename(temporary.c_str(), path.c_str()) != 0) {
    err = errno;
    unlink(temporary.c_str());
  }
  if (err != 0) {
    ReportError(error, ErrorFromErrno(err, FileOperation::kWrite, path));
    return false;
  }
  RemoveStaleTemporaries(folder, prefix);
  return true;
}

}  // namespace platform
