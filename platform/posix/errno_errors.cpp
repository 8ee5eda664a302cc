#include "platform/posix/errno_errors.h"

#include <cerrno>
#include <cstring>

namespace platform {
namespace {

long ReadCode(int err) {
  switch (err) {
    case ENOENT:
      return kFileReadNoSuchFileError;
    case EACCES:
    case EPERM:
      return kFileReadNoPermissionError;
    default:
      return kFileReadUnknownError;
  }
}

long WriteCode(int err) {
  switch (err) {
    case ENOENT:
      return kFileNoSuchFileError;
    case EACCES:
    case EPERM:
      return kFileWriteNoPermissionError;
    case ENOSPC:
    case EDQUOT:
      return kFileWriteOutOfSpaceError;
    case EROFS:
      return kFileWriteVolumeReadOnlyError;
    case EEXIST:
      return kFileWriteFileExistsError;
    default:
      return kFileWriteUnknownError;
  }
}

const char* Verb(FileOperation operation) {
  switch (operation) {
    case FileOperation::kRead:
      return "opened";
    case FileOperation::kWrite:
      return "saved";
    case FileOperation::kRemove:
      return "removed";
    case FileOperation::kAttributes:
      return "examined";
  }
  return "used";
}

}  // namespace

Error ErrorFromErrno(int err, FileOperation operation, const std::string& path) {
  const bool reading = operation == FileOperation::kRead || operation == FileOperation::kAttributes;
  Error error;
  error.domain = kCocoaErrorDomain;
  error.code = reading ? ReadCode(err) : WriteCode(err);
  error.posix_errno = err;
  error.description =
      "The file “" + path + "” couldn’t be " + Verb(operation) + ": " + std::strerror(err) + ".";
  return error;
}

}  // namespace platform
