// Bookmarks: "VQBK", version, flags, device, inode, path, and an FNV-1a checksum of all that.
// The path is the item's real path at creation; the device and inode tell whether the path
// still holds the same item at resolution.
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstring>

#include "platform/file_errors.h"
#include "platform/posix/security_scope.h"
#include "platform/url.h"

namespace platform {
namespace {

constexpr char kMagic[4] = {'V', 'Q', 'B', 'K'};
constexpr std::uint8_t kVersion = 1;
constexpr std::uint8_t kFlagSecurityScope = 1;
constexpr std::size_t kHeaderSize = 4 + 1 + 1 + 2 + 8 + 8 + 4;
constexpr std::size_t kChecksumSize = 8;
constexpr std::uint32_t kMaxPathLength = 64 * 1024;

std::uint64_t Fnv1a(const std::uint8_t* bytes, std::size_t size) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

void PutLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t GetLittleEndian(const std::uint8_t* in, int size) {
  std::uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

}  // namespace

std::vector<MadeBookmark>& BookmarksMadeForTest() {
  static std::vector<MadeBookmark> made;
  return made;
}

std::optional<std::vector<std::uint8_t>> BookmarkDataWithOptions(const FileURL& url,
                                                                 unsigned long options) {
  char real[PATH_MAX];
  struct stat info;
  if (!IsUsablePath(url.path) || realpath(url.path.c_str(), real) == nullptr ||
      stat(real, &info) != 0)
    return std::nullopt;
  const std::size_t length = std::strlen(real);
  std::vector<std::uint8_t> data(kMagic, kMagic + 4);
  data.push_back(kVersion);
  data.push_back((options & kBookmarkCreationWithSecurityScope) ? kFlagSecurityScope : 0);
  PutLittleEndian(data, 0, 2);
  PutLittleEndian(data, static_cast<std::uint64_t>(info.st_dev), 8);
  PutLittleEndian(data, static_cast<std::uint64_t>(info.st_ino), 8);
  PutLittleEndian(data, length, 4);
  data.insert(data.end(), real, real + length);
  PutLittleEndian(data, Fnv1a(data.data(), data.size()), 8);
  BookmarksMadeForTest().push_back({real, AccessIsActive(url)});
  return data;
}

std::optional<FileURL> URLByResolvingBookmarkData(const std::vector<std::uint8_t>& data,
                                                  unsigned long options, bool* is_stale) {
  if (data.size() < kHeaderSize + kChecksumSize) return std::nullopt;
  const std::uint8_t* bytes = data.data();
  if (std::memcmp(bytes, kMagic, 4) != 0 || bytes[4] != kVersion) return std::nullopt;
  const auto length = static_cast<std::uint32_t>(GetLittleEndian(bytes + 24, 4));
  if (length == 0 || length > kMaxPathLength ||
      data.size() != kHeaderSize + length + kChecksumSize) {
    return std::nullopt;
  }
  const std::size_t checked = kHeaderSize + length;
  if (GetLittleEndian(bytes + checked, 8) != Fnv1a(bytes, checked)) return std::nullopt;
  const std::string path(reinterpret_cast<const char*>(bytes + kHeaderSize), length);
  if (path.front() != '/' || path.find('\0') != std::string::npos) return std::nullopt;

  struct stat info;
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  const bool same_item = GetLittleEndian(bytes + 8, 8) == static_cast<std::uint64_t>(info.st_dev) &&
                         GetLittleEndian(bytes + 16, 8) == static_cast<std::uint64_t>(info.st_ino);
  if (is_stale != nullptr) *is_stale = !same_item;

  FileURL url = FileURLWithPath(path, S_ISDIR(info.st_mode));
  const bool scoped = (bytes[5] & kFlagSecurityScope) != 0;
  if (scoped && (options & kBookmarkResolutionWithSecurityScope)) {
    url = WithNewSecurityScope(url);
  }
  return url;
}

}  // namespace platform
