// For the backends: the bounded whole-file read behind DataWithContentsOfURL, with a limit of the
// caller's choosing. Plain POSIX, so that the macOS backend reads through it too: Foundation's own
// read can neither be bounded nor kept from waiting on a FIFO.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/data.h"

namespace platform {

// How a whole-file read failed: whether anything is known of what stands at the path.
enum class WholeFileFailure {
  kNotRead,   // the open or a read failed (no such file, no permission, busy, an I/O error...)
  kNotAFile,  // opened, and found to be no regular file of at most the limit
};

// The bytes of the regular file at `path`, of at most `limit` bytes, with the errors of
// DataWithContentsOfURL (263 for a file over `limit`); `*failure` (when given) says how it
// failed. An open refused for a passing reason (the file is busy: another process holds a lease
// on it, or a signal came) is tried again for up to a second before its error is reported.
std::optional<Bytes> ReadWholeFile(const std::string& path, std::size_t limit, Error* error,
                                   WholeFileFailure* failure = nullptr);

}  // namespace platform
