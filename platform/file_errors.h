// For the backends: file-system errors in NSCocoaErrorDomain, from the errno of a failed system
// call, with their descriptions in Simplified Chinese, the language of every text the programs
// show.
#pragma once

#include <string>

#include "platform/error.h"

namespace platform {

enum class FileOperation { kRead, kWrite, kRemove, kAttributes, kCreateFolder };

// The code callers test for: reading (and examining) 260 no such file, 257 no permission, 256
// anything else (263 too large has no errno); writing 4 no such folder, 513 no permission, 640 no
// space, 642 read-only volume, 516 an item in the way, 512 anything else. Removing and creating
// folders count as writing.
long CocoaCodeFromErrno(int err, FileOperation operation);

// Why, for people: a short phrase for `err`.
std::string ReasonFromErrno(int err);

// What could not be done to which file, and why (`reason` may be empty): one sentence.
std::string FileErrorDescription(FileOperation operation, const std::string& path,
                                 const std::string& reason);

// An error of `code` whose cause is no errno, with its description made as above.
Error FileError(long code, FileOperation operation, const std::string& path,
                const std::string& reason);

// The error for `err` met while doing `operation` on `path`; it keeps the errno.
Error ErrorFromErrno(int err, FileOperation operation, const std::string& path);

// Whether `path` can name a file at all: it is not empty (which would stand for no file, never
// for the current folder) and holds no NUL byte (which would end it early, naming another file).
bool IsUsablePath(const std::string& path);

// The error for `operation` on a path that names no file: one that IsUsablePath refuses, or that
// the file system cannot represent. Code 258 when reading or examining, 514 otherwise (never 4 or
// 260: there is no "nothing there" to be had from a path that names nothing).
Error InvalidPathError(FileOperation operation, const std::string& path);

}  // namespace platform
