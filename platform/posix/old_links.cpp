// Plain POSIX, so that both backends sweep alike: Foundation has no call that removes a link only
// while it is one.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <ctime>

#include "platform/file_manager.h"

namespace platform {
namespace {

// A UUID string as NewUUIDString makes one: upper-case hexadecimal digits in groups of 8-4-4-4-12,
// version 4, the RFC 4122 variant.
bool IsUUIDString(const std::string& text) {
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char ch = text[i];
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? ch != '-'
             : !(std::isdigit(static_cast<unsigned char>(ch)) || (ch >= 'A' && ch <= 'F'))) {
      return false;
    }
  }
  return text[14] == '4' &&
         (text[19] == '8' || text[19] == '9' || text[19] == 'A' || text[19] == 'B');
}

}  // namespace

// Between the look and the removal another item could take the name; in a folder with the sticky
// bit, as temporary folders have, only this user can put one there.
void RemoveOldSymbolicLinksNamedWithUUID(const FileURL& folder, const std::string& prefix,
                                         double age_seconds) {
  DIR* dir = opendir(URLPath(folder).c_str());
  if (dir == nullptr) return;
  const std::time_t now = std::time(nullptr);
  while (const struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (!name.starts_with(prefix) || !IsUUIDString(name.substr(prefix.size()))) continue;
    struct stat info;
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISLNK(info.st_mode) && info.st_uid == geteuid() &&
        static_cast<double>(now - info.st_mtime) > age_seconds) {
      unlinkat(dirfd(dir), entry->d_name, 0);
    }
  }
  closedir(dir);
}

}  // namespace platform
