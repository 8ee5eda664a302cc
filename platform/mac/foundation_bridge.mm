#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

#include "platform/mac/foundation_bridge.h"

#include <limits.h>

#include "platform/file_errors.h"

namespace platform {

// Callers test the codes of platform/error.h against the errors Foundation makes.
static_assert(kFileNoSuchFileError == NSFileNoSuchFileError);
static_assert(kFileReadUnknownError == NSFileReadUnknownError);
static_assert(kFileReadNoPermissionError == NSFileReadNoPermissionError);
static_assert(kFileReadInvalidFileNameError == NSFileReadInvalidFileNameError);
static_assert(kFileReadNoSuchFileError == NSFileReadNoSuchFileError);
static_assert(kFileReadTooLargeError == NSFileReadTooLargeError);
static_assert(kFileWriteUnknownError == NSFileWriteUnknownError);
static_assert(kFileWriteNoPermissionError == NSFileWriteNoPermissionError);
static_assert(kFileWriteInvalidFileNameError == NSFileWriteInvalidFileNameError);
static_assert(kFileWriteFileExistsError == NSFileWriteFileExistsError);
static_assert(kFileWriteOutOfSpaceError == NSFileWriteOutOfSpaceError);
static_assert(kFileWriteVolumeReadOnlyError == NSFileWriteVolumeReadOnlyError);

namespace {

bool IsInside(const std::string& path, const std::string& folder) {
  if (folder == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

// `base` itself when `url` is its path, a URL derived from it when `url` lies inside it; nil
// otherwise.
NSURL* DerivedFrom(NSURL* base, const FileURL& url) {
  if (base == nil) return nil;
  const std::string base_path = PathFromNSURL(base);
  if (base_path.empty()) return nil;
  if (url.path == base_path) return base;
  if (!IsInside(url.path, base_path)) return nil;
  const std::size_t skip = base_path == "/" ? 1 : base_path.size() + 1;
  NSString* rest = NSStringFromPath(url.path.substr(skip));
  if (rest == nil) return nil;
  return [base URLByAppendingPathComponent:rest isDirectory:url.is_directory];
}

}  // namespace

FileURL FileURLWithSecurityScope(NSURL* url) {
  auto scope = std::make_shared<SecurityScope>();
  scope->url = url;
  return FileURLFromNSURL(url, std::move(scope));
}

FileURL FileURLFromNSURL(NSURL* url, std::shared_ptr<SecurityScope> scope) {
  FileURL result;
  result.path = PathFromNSURL(url);
  result.is_directory = url != nil && [url hasDirectoryPath];
  result.scope = std::move(scope);
  return result;
}

NSURL* NSURLFromFileURL(const FileURL& url) {
  if (!IsUsablePath(url.path)) return nil;
  if (url.scope) {
    if (NSURL* derived = DerivedFrom(url.scope->url, url)) return derived;
    if (NSURL* derived = DerivedFrom(url.scope->resolved, url)) return derived;
  }
  return NSURLFromPath(url.path, url.is_directory);
}

NSURL* NSURLFromPath(const std::string& path, bool is_directory) {
  if (!IsUsablePath(path)) return nil;
  return [NSURL fileURLWithFileSystemRepresentation:path.c_str()
                                        isDirectory:is_directory ? YES : NO
                                      relativeToURL:nil];
}

std::string PathFromNSURL(NSURL* url) {
  char buffer[PATH_MAX + 1];
  if (url == nil || ![[url absoluteURL] getFileSystemRepresentation:buffer
                                                          maxLength:sizeof buffer]) {
    return std::string();
  }
  std::string path(buffer);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

NSString* NSStringFromPath(const std::string& path) {
  if (!IsUsablePath(path)) return nil;
  return [[NSFileManager defaultManager] stringWithFileSystemRepresentation:path.data()
                                                                     length:path.size()];
}

NSString* NSStringFromUTF8(const std::string& text) {
  NSString* result = [[NSString alloc] initWithBytes:text.data()
                                              length:text.size()
                                            encoding:NSUTF8StringEncoding];
  return result != nil ? result : @"";
}

std::string UTF8FromNSString(NSString* text) {
  const char* bytes = text != nil ? [text UTF8String] : nullptr;
  return bytes != nullptr ? std::string(bytes) : std::string();
}

NSData* NSDataFromBytes(const Bytes& bytes) {
  return [NSData dataWithBytes:bytes.data() length:bytes.size()];
}

Bytes BytesFromNSData(NSData* data) {
  if (data == nil || [data length] == 0) return Bytes();
  const auto* begin = static_cast<const std::uint8_t*>([data bytes]);
  return Bytes(begin, begin + [data length]);
}

Error ErrorFromNSError(NSError* error, long fallback_code,
                       const std::string& fallback_description) {
  if (error == nil) return ErrorWithDomain(kCocoaErrorDomain, fallback_code, fallback_description);
  Error result = ErrorWithDomain(UTF8FromNSString([error domain]), static_cast<long>([error code]),
                                 UTF8FromNSString([error localizedDescription]));
  if ([[error domain] isEqualToString:NSPOSIXErrorDomain]) {
    result.posix_errno = static_cast<int>([error code]);
  }
  NSError* underlying = [[error userInfo] objectForKey:NSUnderlyingErrorKey];
  if ([underlying isKindOfClass:[NSError class]] &&
      [[underlying domain] isEqualToString:NSPOSIXErrorDomain]) {
    result.posix_errno = static_cast<int>([underlying code]);
  }
  id path = [[error userInfo] objectForKey:NSFilePathErrorKey];
  id url = [[error userInfo] objectForKey:NSURLErrorKey];
  if ([path isKindOfClass:[NSString class]]) {
    result.file_path = UTF8FromNSString(path);
  } else if ([url isKindOfClass:[NSURL class]] && [url isFileURL]) {
    result.file_path = PathFromNSURL(url);
  }
  return result;
}

}  // namespace platform
