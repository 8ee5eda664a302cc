// For the backends: the bounded whole-file read behind DataWithContentsOfURL, with a limit of the
// caller's choosing. Plain POSIX, so that the macOS backend reads through it too: Foundation's own
// read can neither be bounded nor kept from waiting on a FIFO.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "platform/data.h"

namespace platform {

// The bytes of the regular file at `path`, of at most `limit` bytes, with the errors of
// DataWithContentsOfURL (263 for a file over `limit`).
std::optional<Bytes> ReadWholeFile(const std::string& path, std::size_t limit, Error* error);

}  // namespace platform
