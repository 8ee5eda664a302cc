// Error objects: what a failed platform operation hands back through an optional out-parameter.
#pragma once

#include <string>

namespace platform {

inline constexpr const char kCocoaErrorDomain[] = "NSCocoaErrorDomain";

// File-system error codes that callers test for.
inline constexpr long kFileNoSuchFileError = 4;
inline constexpr long kFileReadUnknownError = 256;
inline constexpr long kFileReadNoPermissionError = 257;
inline constexpr long kFileReadInvalidFileNameError = 258;
inline constexpr long kFileReadNoSuchFileError = 260;
inline constexpr long kFileReadTooLargeError = 263;
inline constexpr long kFileWriteUnknownError = 512;
inline constexpr long kFileWriteNoPermissionError = 513;
inline constexpr long kFileWriteInvalidFileNameError = 514;
inline constexpr long kFileWriteFileExistsError = 516;
inline constexpr long kFileWriteOutOfSpaceError = 640;
inline constexpr long kFileWriteVolumeReadOnlyError = 642;

// An error: domain, code and a sentence for people. `posix_errno` keeps the system's errno
// when the error came from a system call, 0 otherwise. `file_path` is the file the error is about
// (NSFilePathErrorKey, or the path of NSURLErrorKey), empty when it names none.
struct Error {
  std::string domain;
  long code = 0;
  std::string description;
  int posix_errno = 0;
  std::string file_path;
};

// errorWithDomain:code:userInfo: with the description as the only user information.
Error ErrorWithDomain(const std::string& domain, long code, const std::string& description);

// Stores `error` in `*out` when the caller passed an out-parameter; does nothing otherwise.
void ReportError(Error* out, Error error);

}  // namespace platform
