#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

// Bookmarks are Foundation's own data, opaque to us: made from the URL object that carries the
// access, and resolved into a URL object that is kept as the new URL's security scope.
#include "platform/mac/foundation_bridge.h"
#include "platform/url.h"

namespace platform {

std::vector<MadeBookmark>& BookmarksMadeForTest() {
  static std::vector<MadeBookmark> made;
  return made;
}

static_assert(kBookmarkCreationWithSecurityScope == NSURLBookmarkCreationWithSecurityScope);
static_assert(kBookmarkResolutionWithoutUI == NSURLBookmarkResolutionWithoutUI);
static_assert(kBookmarkResolutionWithoutMounting == NSURLBookmarkResolutionWithoutMounting);
static_assert(kBookmarkResolutionWithSecurityScope == NSURLBookmarkResolutionWithSecurityScope);
static_assert(kBookmarkCreationWithoutImplicitSecurityScope ==
              NSURLBookmarkCreationWithoutImplicitSecurityScope);
static_assert(kBookmarkResolutionWithoutImplicitStartAccessing ==
              NSURLBookmarkResolutionWithoutImplicitStartAccessing);

namespace {

// A bookmark made without a security scope carries an implicit one unless told not to, and
// resolving any bookmark starts that implicit access unless told not to: access that nothing would
// stop. Only the access asked for, and counted, is ever started.
NSURLBookmarkCreationOptions CreationOptions(unsigned long options) {
  if (!(options & kBookmarkCreationWithSecurityScope)) {
    options |= kBookmarkCreationWithoutImplicitSecurityScope;
  }
  return static_cast<NSURLBookmarkCreationOptions>(options);
}

NSURLBookmarkResolutionOptions ResolutionOptions(unsigned long options) {
  return static_cast<NSURLBookmarkResolutionOptions>(
      options | kBookmarkResolutionWithoutImplicitStartAccessing);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> BookmarkDataWithOptions(const FileURL& url,
                                                                 unsigned long options) {
  // The item the path leads to, not a link on the way (the folder shortcut above all): resolved
  // here, from the object that carries the access, so the bookmark carries it too.
  const FileURL real = URLByResolvingSymlinksInPath(url);
  NSURL* item = NSURLFromFileURL(real);
  if (item == nil) return std::nullopt;
  NSData* data = [item bookmarkDataWithOptions:CreationOptions(options)
                includingResourceValuesForKeys:nil
                                 relativeToURL:nil
                                         error:nullptr];
  if (data == nil) return std::nullopt;
  const bool access_active = url.scope && url.scope->active > 0;
  BookmarksMadeForTest().push_back({URLPath(real), access_active});
  return BytesFromNSData(data);
}

std::optional<FileURL> URLByResolvingBookmarkData(const std::vector<std::uint8_t>& data,
                                                  unsigned long options, bool* is_stale) {
  if (data.empty()) return std::nullopt;
  BOOL stale = NO;
  NSURL* resolved = [NSURL URLByResolvingBookmarkData:NSDataFromBytes(data)
                                              options:ResolutionOptions(options)
                                        relativeToURL:nil
                                  bookmarkDataIsStale:&stale
                                                error:nullptr];
  if (resolved == nil) return std::nullopt;
  if (is_stale != nullptr) *is_stale = stale;
  if (options & kBookmarkResolutionWithSecurityScope) return FileURLWithSecurityScope(resolved);
  return FileURLFromNSURL(resolved, nullptr);
}

}  // namespace platform
