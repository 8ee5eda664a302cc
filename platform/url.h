// File URLs: a path, a directory flag and the security scope that some URLs carry.
//
// What looks at the disk: URLByResolvingSymlinksInPath (every link on the way is read) and the
// two bookmark functions (the item is examined, or looked up). Every other function here works on
// the URL's text alone, on both backends: on macOS only the NSURL calls that take the directory
// flag from the caller are used, since without it Foundation looks. That matters there: on
// macOS 14 and later any look inside another application's container, even one that only
// compares paths, may raise the system's data-access prompt.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Held by URLs that came from resolving a security-scoped bookmark or from the folder picker.
// Opaque outside the backend.
struct SecurityScope;

// A path is the file system's bytes, passed on exactly on Linux. On macOS NSURLs are made from and
// read back as the file-system representation too, but that representation may come back in
// another Unicode normalisation than it went in (APFS and HFS+ hand back names decomposed, or as
// they were stored): a path read back names the same item, not always with the same bytes. A path
// that names no file is a failure on both backends, never the current folder: an empty one, one
// with a NUL byte, and on macOS one that the file system cannot represent (a URL Foundation gives
// back for it has an empty path). Every URL made from an empty one stays empty; every operation on
// such a path fails with a clear error (codes 258 reading or examining, 514 writing, removing or
// creating; FileExistsAtPath false; no bookmark; no link) and nothing is created anywhere.
struct FileURL {
  std::string path;  // absolute, no trailing slash (except "/" itself); empty: no file
  bool is_directory = false;
  std::shared_ptr<SecurityScope> scope;  // empty for plain URLs
};

// A URL for `path`, as given; `is_directory` marks it as a folder. Relative paths are taken
// against the current directory (its name is asked for; nothing on the disk is looked at). An
// empty path stays empty, and so does a relative one when the current directory has no name.
FileURL FileURLWithPath(const std::string& path, bool is_directory);

// URLByAppendingPathComponent:isDirectory:. `component` may hold several components
// separated by slashes; the result keeps the receiver's security scope.
FileURL URLByAppendingPathComponent(const FileURL& url, const std::string& component,
                                    bool is_directory);
// URLByAppendingPathComponent: (not marked as a folder).
FileURL URLByAppendingPathComponent(const FileURL& url, const std::string& component);

// URLByDeletingLastPathComponent: the parent, as a folder URL.
FileURL URLByDeletingLastPathComponent(const FileURL& url);

// The URL's path: no trailing slash.
std::string URLPath(const FileURL& url);

// URLByResolvingSymlinksInPath: every symbolic link on the path resolved when the whole path
// exists; otherwise the URL's path with as much resolved as the platform could (callers must
// not depend on partial resolution). Never touches the security scope. On macOS, Foundation's
// rule also strips a leading "/private" when what is left names an existing item ("/private/var"
// resolves to "/var", itself a link to it): a resolved path there is not always free of links.
FileURL URLByResolvingSymlinksInPath(const FileURL& url);

// stringByStandardizingPath: a leading "~" expanded (from HomeDirectoryForCurrentUser), "." and
// empty components dropped, ".." applied to the component before it, no trailing slash. The same
// string code on both backends: Foundation's own would look at the disk.
std::string StringByStandardizingPath(const std::string& path);

// startAccessingSecurityScopedResource: true only for a URL that carries a security scope;
// each true must be paired with one StopAccessingSecurityScopedResource.
bool StartAccessingSecurityScopedResource(const FileURL& url);
void StopAccessingSecurityScopedResource(const FileURL& url);

// Security-scoped access held by a scope of the code: started on construction (nothing is
// started for no URL), ended by End() or at the latest by the destructor, at most once, and only
// when the start reported success. End() it early where access must be over before going on.
class SecurityScopedAccess {
 public:
  explicit SecurityScopedAccess(const std::optional<FileURL>& url)
      : url_(url), started_(url_ && StartAccessingSecurityScopedResource(*url_)) {}
  ~SecurityScopedAccess() { End(); }
  SecurityScopedAccess(const SecurityScopedAccess&) = delete;
  SecurityScopedAccess& operator=(const SecurityScopedAccess&) = delete;

  void End() {
    if (started_) StopAccessingSecurityScopedResource(*url_);
    started_ = false;
  }

 private:
  std::optional<FileURL> url_;
  bool started_;
};

// How many started accesses have not been stopped, over the whole process.
int ActiveSecurityScopedAccessCountForTest();

// For the test doubles that stand in for the folder picker: `url` carrying a security scope of its
// own, as the URL the picker hands back does.
FileURL WithNewSecurityScopeForTest(FileURL url);

// Each bookmark made in this process: the real path of its item, and whether access to the URL it
// was made from was active then (a bookmark made while the program holds access to a folder is
// one that grants it again later).
struct MadeBookmark {
  std::string path;
  bool access_active;
};
std::vector<MadeBookmark>& BookmarksMadeForTest();

// Bookmark options, with the values of the platform's constants.
inline constexpr unsigned long kBookmarkCreationWithSecurityScope = 0x800;
inline constexpr unsigned long kBookmarkResolutionWithoutUI = 0x100;
// Resolves without mounting the volume the item is on: a bookmark of an item on an unmounted
// volume then fails to resolve, as any bookmark of an item that is gone does. (Nothing is ever
// mounted on Linux; the flag is accepted there.)
inline constexpr unsigned long kBookmarkResolutionWithoutMounting = 0x200;
inline constexpr unsigned long kBookmarkResolutionWithSecurityScope = 0x400;
// On macOS a bookmark made without a security scope still carries an implicit, ephemeral one,
// which resolving it starts: access that nothing ends. The macOS backend adds the first to every
// bookmark made without kBookmarkCreationWithSecurityScope and the second to every resolution;
// callers need not pass them (the Linux layer, which has no implicit scope, accepts both).
inline constexpr unsigned long kBookmarkCreationWithoutImplicitSecurityScope = 1UL << 29;
inline constexpr unsigned long kBookmarkResolutionWithoutImplicitStartAccessing = 1UL << 15;

// bookmarkDataWithOptions:...: opaque bytes that record the item's real path (every symbolic link
// on the way resolved, the last one included) and its identity, or nothing when the item does not
// exist. A bookmark made through a link leads to the item after the link is gone. A URL that
// carries a security scope makes a bookmark that carries it (on macOS, from an NSURL derived from
// the object Foundation granted the access through).
std::optional<std::vector<std::uint8_t>> BookmarkDataWithOptions(const FileURL& url,
                                                                 unsigned long options);

// URLByResolvingBookmarkData:options:...: the URL of the bookmarked item, or nothing when the
// data is malformed or the item is gone. `*is_stale` (when given) is set to true when the path
// now holds another item than the one bookmarked. With kBookmarkResolutionWithSecurityScope,
// and a bookmark made with a security scope, the URL carries a security scope.
std::optional<FileURL> URLByResolvingBookmarkData(const std::vector<std::uint8_t>& data,
                                                  unsigned long options, bool* is_stale);

}  // namespace platform
