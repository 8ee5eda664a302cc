// Turning a failed system call into an error object of NSCocoaErrorDomain.
#pragma once

#include <string>

#include "platform/error.h"

namespace platform {

enum class FileOperation { kRead, kWrite, kRemove, kAttributes };

// The error for `err` (an errno value) met while doing `operation` on `path`.
Error ErrorFromErrno(int err, FileOperation operation, const std::string& path);

}  // namespace platform
