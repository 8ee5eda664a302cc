#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

#include "platform/mac/foundation_bridge.h"

namespace platform {

// Callers test the codes of platform/error.h against the errors Foundation makes.
static_assert(kFileNoSuchFileError == NSFileNoSuchFileError);
static_assert(kFileReadUnknownError == NSFileReadUnknownError);
static_assert(kFileReadNoPermissionError == NSFileReadNoPermissionError);
static_assert(kFileReadNoSuchFileError == NSFileReadNoSuchFileError);
static_assert(kFileReadTooLargeError == NSFileReadTooLargeError);
static_assert(kFileWriteUnknownError == NSFileWriteUnknownError);
static_assert(kFileWriteNoPermissionError == NSFileWriteNoPermissionError);
static_assert(kFileWriteFileExistsError == NSFileWriteFileExistsError);
static_assert(kFileWriteOutOfSpaceError == NSFileWriteOutOfSpaceError);
static_assert(kFileWriteVolumeReadOnlyError == NSFileWriteVolumeReadOnlyError);

namespace {

bool IsInside(const std::string& path, const std::string& folder) {
  if (folder == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > folder.size() + 1 && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == '/';
}

}  // namespace

FileURL FileURLWithSecurityScope(NSURL* url) {
  auto scope = std::make_shared<SecurityScope>();
  scope->url = url;
  return FileURLFromNSURL(url, std::move(scope));
}

FileURL FileURLFromNSURL(NSURL* url, std::shared_ptr<SecurityScope> scope) {
  FileURL result;
  result.path = PathFromNSString([[url absoluteURL] path]);
  result.is_directory = [url hasDirectoryPath];
  result.scope = std::move(scope);
  return result;
}

NSURL* NSURLFromFileURL(const FileURL& url) {
  if (url.scope && url.scope->url != nil) {
    NSURL* scoped = url.scope->url;
    const std::string scoped_path = PathFromNSString([scoped path]);
    if (url.path == scoped_path) return scoped;
    if (IsInside(url.path, scoped_path)) {
      const std::size_t skip = scoped_path == "/" ? 1 : scoped_path.size() + 1;
      return [scoped URLByAppendingPathComponent:NSStringFromPath(url.path.substr(skip))
                                     isDirectory:url.is_directory];
    }
  }
  // An empty path stands for the current folder, as in FileURLWithPath; Foundation refuses it.
  NSString* path = url.path.empty() ? [[NSFileManager defaultManager] currentDirectoryPath]
                                    : NSStringFromPath(url.path);
  return [NSURL fileURLWithPath:path isDirectory:url.is_directory];
}

NSString* NSStringFromPath(const std::string& path) {
  if (path.empty()) return @"";
  NSString* text = [[NSFileManager defaultManager] stringWithFileSystemRepresentation:path.data()
                                                                               length:path.size()];
  return text != nil ? text : @"";
}

std::string PathFromNSString(NSString* path) {
  if (path == nil || [path length] == 0) return std::string();
  const char* bytes = [path fileSystemRepresentation];
  return bytes != nullptr ? std::string(bytes) : std::string();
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
  return result;
}

}  // namespace platform
