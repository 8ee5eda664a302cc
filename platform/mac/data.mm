#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

// Whole files are read by the shared POSIX read, which is bounded and never waits on a FIFO. The
// atomic write is Foundation's: a temporary file beside the target, renamed over it.
#include "platform/data.h"

#include "platform/file_errors.h"
#include "platform/mac/foundation_bridge.h"
#include "platform/posix/read_whole_file.h"

namespace platform {

std::optional<Bytes> DataWithContentsOfURL(const FileURL& url, Error* error) {
  return ReadWholeFile(URLPath(url), kMaxDataFileSize, error);
}

bool WriteDataToURLAtomically(const Bytes& bytes, const FileURL& url, Error* error) {
  NSURL* target = NSURLFromFileURL(url);
  if (target == nil) {
    ReportError(error, InvalidPathError(FileOperation::kWrite, url.path));
    return false;
  }
  NSError* failure = nil;
  if ([NSDataFromBytes(bytes) writeToURL:target options:NSDataWritingAtomic error:&failure]) {
    return true;
  }
  ReportError(error, ErrorFromNSError(failure, kFileWriteUnknownError,
                                      FileErrorDescription(FileOperation::kWrite, url.path, "")));
  return false;
}

}  // namespace platform
