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
// as any FileURL holds the scope. `active` counts the starts on it that have not been stopped.
struct SecurityScope {
  NSURL* url = nil;
  int active = 0;
};

// A FileURL that holds `url` as its security scope.
FileURL FileURLWithSecurityScope(NSURL* url);

// A FileURL for a file URL Foundation handed back, with `scope` kept as it is.
FileURL FileURLFromNSURL(NSURL* url, std::shared_ptr<SecurityScope> scope);

// The NSURL to hand to Foundation for `url`. With a scope, the scope's own NSURL when the paths
// agree, and a URL derived from it by appending components when `url` lies inside it, so that
// Foundation sees the object that carries the access; otherwise a plain file URL for the path.
NSURL* NSURLFromFileURL(const FileURL& url);

// Paths cross as the file system's bytes; texts as UTF-8 (a string that is not UTF-8 becomes
// empty rather than nil, which Foundation would refuse).
NSString* NSStringFromPath(const std::string& path);
std::string PathFromNSString(NSString* path);
NSString* NSStringFromUTF8(const std::string& text);
std::string UTF8FromNSString(NSString* text);

NSData* NSDataFromBytes(const Bytes& bytes);
Bytes BytesFromNSData(NSData* data);

// Domain, code and localizedDescription of `error`, and the errno of its underlying POSIX error
// when there is one. A failure that came without an error object gets `fallback_code` in
// NSCocoaErrorDomain and `fallback_description`.
Error ErrorFromNSError(NSError* error, long fallback_code, const std::string& fallback_description);

}  // namespace platform
