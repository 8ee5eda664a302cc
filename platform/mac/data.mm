#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

// Whole files through NSData. The atomic write is Foundation's: a temporary file beside the
// target, renamed over it.
#include "platform/data.h"

#include "platform/file_errors.h"
#include "platform/mac/foundation_bridge.h"

namespace platform {

std::optional<Bytes> DataWithContentsOfURL(const FileURL& url, Error* error) {
  NSError* failure = nil;
  NSData* data = [NSData dataWithContentsOfURL:NSURLFromFileURL(url) options:0 error:&failure];
  if (data == nil) {
    ReportError(error, ErrorFromNSError(failure, kFileReadUnknownError,
                                        FileErrorDescription(FileOperation::kRead, url.path, "")));
    return std::nullopt;
  }
  return BytesFromNSData(data);
}

bool WriteDataToURLAtomically(const Bytes& bytes, const FileURL& url, Error* error) {
  NSError* failure = nil;
  if ([NSDataFromBytes(bytes) writeToURL:NSURLFromFileURL(url)
                                 options:NSDataWritingAtomic
                                   error:&failure]) {
    return true;
  }
  ReportError(error, ErrorFromNSError(failure, kFileWriteUnknownError,
                                      FileErrorDescription(FileOperation::kWrite, url.path, "")));
  return false;
}

}  // namespace platform
