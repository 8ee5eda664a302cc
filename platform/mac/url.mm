#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

// URL values are worked out by NSURL and kept as std values; a URL's security scope travels
// unchanged with every URL made from it. Paths go to NSURL as the file system's bytes and come
// back the same way; an empty path names no file and stays empty, whatever is made from it.
#include "platform/url.h"

#include <algorithm>

#include "platform/file_errors.h"
#include "platform/mac/foundation_bridge.h"

namespace platform {
namespace {

int gActiveAccesses = 0;

}  // namespace

FileURL FileURLWithPath(const std::string& path, bool is_directory) {
  // A path that names no file is kept as given, for every operation on it to refuse; a relative
  // one is made absolute against the current folder by Foundation.
  if (!IsUsablePath(path)) return FileURL{path, is_directory, nullptr};
  FileURL result = FileURLFromNSURL(NSURLFromPath(path, is_directory), nullptr);
  result.is_directory = is_directory;
  return result;
}

FileURL URLByAppendingPathComponent(const FileURL& url, const std::string& component,
                                    bool is_directory) {
  // A leading slash joins as one, as on Linux: NSURL keeps it on macOS 12 to 14 ("/a//b").
  const std::string relative =
      component.substr(std::min(component.find_first_not_of('/'), component.size()));
  if (relative.empty()) return FileURL{url.path, is_directory, url.scope};
  NSURL* base = NSURLFromFileURL(url);
  NSString* added = NSStringFromPath(relative);
  // A URL that names no file, or a component Foundation cannot represent: the result names no
  // file either, rather than a part of the path.
  if (base == nil || added == nil) return FileURL{"", is_directory, url.scope};
  FileURL result = FileURLFromNSURL(
      [base URLByAppendingPathComponent:added isDirectory:is_directory], url.scope);
  result.is_directory = is_directory;
  return result;
}

FileURL URLByAppendingPathComponent(const FileURL& url, const std::string& component) {
  // Without the flag Foundation looks at the disk to tell a folder, which inside Word's container
  // can raise the data-access prompt; the contract here is a URL not marked as a folder.
  return URLByAppendingPathComponent(url, component, false);
}

FileURL URLByDeletingLastPathComponent(const FileURL& url) {
  // The root's parent is the root; NSURL would make it "/..".
  if (url.path == "/") return FileURL{"/", true, url.scope};
  NSURL* source = NSURLFromFileURL(url);
  if (source == nil) return FileURL{"", true, url.scope};
  FileURL result = FileURLFromNSURL([source URLByDeletingLastPathComponent], url.scope);
  result.is_directory = true;
  return result;
}

std::string URLPath(const FileURL& url) {
  NSURL* source = NSURLFromFileURL(url);
  return source != nil ? PathFromNSURL(source) : url.path;
}

// A URL of the granted folder resolved here is derived from the granted object, and kept with the
// scope, so that the folder's real path still reaches Foundation through it (a bookmark made of
// the resolved folder carries the access).
FileURL URLByResolvingSymlinksInPath(const FileURL& url) {
  NSURL* source = NSURLFromFileURL(url);
  if (source == nil) return url;
  if (url.scope && url.scope->url != nil && url.scope->resolved == nil) {
    url.scope->resolved = [url.scope->url URLByResolvingSymlinksInPath];
  }
  FileURL result = FileURLFromNSURL([source URLByResolvingSymlinksInPath], url.scope);
  result.is_directory = url.is_directory;
  return result;
}

// Access goes through the scope's own NSURL, the object Foundation gave the access to, whichever
// URL made from it the caller passes.
bool StartAccessingSecurityScopedResource(const FileURL& url) {
  if (!url.scope || url.scope->url == nil) return false;
  if (![url.scope->url startAccessingSecurityScopedResource]) return false;
  ++url.scope->active;
  ++gActiveAccesses;
  return true;
}

void StopAccessingSecurityScopedResource(const FileURL& url) {
  if (!url.scope || url.scope->active == 0) return;
  [url.scope->url stopAccessingSecurityScopedResource];
  --url.scope->active;
  --gActiveAccesses;
}

int ActiveSecurityScopedAccessCountForTest() { return gActiveAccesses; }

// The picker's URL carries access that Foundation granted: the nearest a test can come to it is a
// security-scoped bookmark of the item, resolved. Where no bookmark can be made, the scope holds a
// plain URL, on which access cannot be started.
FileURL WithNewSecurityScopeForTest(FileURL url) {
  NSURL* plain = NSURLFromFileURL(url);
  NSData* bookmark = [plain bookmarkDataWithOptions:NSURLBookmarkCreationWithSecurityScope
                     includingResourceValuesForKeys:nil
                                      relativeToURL:nil
                                              error:nullptr];
  NSURL* scoped =
      bookmark == nil
          ? nil
          : [NSURL URLByResolvingBookmarkData:bookmark
                                      options:static_cast<NSURLBookmarkResolutionOptions>(
                                                  kBookmarkResolutionWithSecurityScope |
                                                  kBookmarkResolutionWithoutImplicitStartAccessing)
                                relativeToURL:nil
                          bookmarkDataIsStale:nullptr
                                        error:nullptr];
  auto scope = std::make_shared<SecurityScope>();
  scope->url = scoped != nil ? scoped : plain;
  url.scope = std::move(scope);
  return url;
}

}  // namespace platform
