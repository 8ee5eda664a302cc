// For the macOS backend only (Objective-C++ with ARC): the security scope a URL carries, and
// the conversions between the platform's std values and Foundation's objects.
#pragma once

#import <Foundation/Foundation.h>

#include <string>

#include "platform/data.h"
#include "platform/error.h"
#include "platform/url.h"

namespace platform {

// The scope lives in the NSURL object that a bookmark resolution or the open panel returned:
// Foundation grants access through that very object, so it is kept here, strongly, for as long
// as any FileURL holds the scope. `resolved` is that object with its symbolic links resolved,
// derived from it (by URLByResolvingSymlinksInPath), so that a URL of the folder's real path
// reaches Foundation as an object derived from the granted one too. `active` counts the starts on
// it that have not been stopped.
struct SecurityScope {
  NSURL* url = nil;
  NSURL* resolved = nil;
  int active = 0;
};

// A FileURL that holds `url` as its security scope.
FileURL FileURLWithSecurityScope(NSURL* url);

// A FileURL for a file URL Foundation handed back, with `scope` kept as it is. Its path is the
// URL's file-system representation; empty (a path that names no file) when it has none.
FileURL FileURLFromNSURL(NSURL* url, std::shared_ptr<SecurityScope> scope);

// The NSURL to hand to Foundation for `url`. With a scope, the scope's own NSURL (or the one
// derived from it with links resolved) when the paths agree, and a URL derived from it by
// appending components when `url` lies inside it, so that Foundation sees the object that carries
// the access; otherwise a file URL made from the path's bytes. Nil for a path that names no file
// (empty, or with a NUL byte): callers report that as a failure, and never hand nil to
// Foundation.
NSURL* NSURLFromFileURL(const FileURL& url);

// A file URL made from the bytes of `path`, or nil for a path that names no file.
NSURL* NSURLFromPath(const std::string& path, bool is_directory);

// The file-system representation of a file URL's path, without a trailing slash; empty when it
// has none (or is longer than PATH_MAX).
std::string PathFromNSURL(NSURL* url);

// Paths cross as the file system's bytes: nil for a path that names no file or that Foundation
// cannot represent as a string. Texts cross as UTF-8 (a string that is not UTF-8 becomes empty
// rather than nil, which Foundation would refuse).
NSString* NSStringFromPath(const std::string& path);
NSString* NSStringFromUTF8(const std::string& text);
std::string UTF8FromNSString(NSString* text);

NSData* NSDataFromBytes(const Bytes& bytes);
Bytes BytesFromNSData(NSData* data);

// Domain, code and localizedDescription of `error`, the errno of its underlying POSIX error
// when there is one, and the file it names (NSFilePathErrorKey, else a file NSURLErrorKey). A
// failure that came without an error object gets `fallback_code` in
// NSCocoaErrorDomain and `fallback_description`.
Error ErrorFromNSError(NSError* error, long fallback_code, const std::string& fallback_description);

}  // namespace platform
