#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

// URL values are worked out by NSURL and kept as std values; a URL's security scope travels
// unchanged with every URL made from it.
#include "platform/url.h"

#include "platform/mac/foundation_bridge.h"

namespace platform {
namespace {

int gActiveAccesses = 0;

}  // namespace

FileURL FileURLWithPath(const std::string& path, bool is_directory) {
  NSString* text =
      path.empty() ? [[NSFileManager defaultManager] currentDirectoryPath] : NSStringFromPath(path);
  NSURL* url = [NSURL fileURLWithPath:text isDirectory:is_directory];
  FileURL result = FileURLFromNSURL(url, nullptr);
  result.is_directory = is_directory;
  return result;
}

FileURL URLByAppendingPathComponent(const FileURL& url, const std::string& component,
                                    bool is_directory) {
  NSURL* appended = [NSURLFromFileURL(url) URLByAppendingPathComponent:NSStringFromPath(component)
                                                           isDirectory:is_directory];
  FileURL result = FileURLFromNSURL(appended, url.scope);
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
  FileURL result =
      FileURLFromNSURL([NSURLFromFileURL(url) URLByDeletingLastPathComponent], url.scope);
  result.is_directory = true;
  return result;
}

std::string URLPath(const FileURL& url) {
  if (url.path.empty()) return url.path;
  return PathFromNSString([NSURLFromFileURL(url) path]);
}

FileURL URLByResolvingSymlinksInPath(const FileURL& url) {
  FileURL result =
      FileURLFromNSURL([NSURLFromFileURL(url) URLByResolvingSymlinksInPath], url.scope);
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
  NSURL* scoped = bookmark == nil
                      ? nil
                      : [NSURL URLByResolvingBookmarkData:bookmark
                                                  options:NSURLBookmarkResolutionWithSecurityScope
                                            relativeToURL:nil
                                      bookmarkDataIsStale:nullptr
                                                    error:nullptr];
  auto scope = std::make_shared<SecurityScope>();
  scope->url = scoped != nil ? scoped : plain;
  url.scope = std::move(scope);
  return url;
}

}  // namespace platform
