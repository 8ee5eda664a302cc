// Data objects: whole files read into memory and written atomically.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "platform/error.h"
#include "platform/url.h"

namespace platform {

using Bytes = std::vector<std::uint8_t>;

// The largest file read whole. The programs read only manifests and property lists of a few
// kilobytes; the bound keeps a hostile file from costing more than this.
inline constexpr std::size_t kMaxDataFileSize = 1024 * 1024;

// dataWithContentsOfURL:options:error: with options 0, for a regular file of at most
// kMaxDataFileSize bytes: the file is opened once, looked at on the open file (never waiting on a
// FIFO or a device) and read at most to the limit. The file's bytes, or nothing with a read
// error: 260 no such file, 257 no permission, 263 larger than the limit, 256 anything else (a
// folder, a FIFO or a device included).
std::optional<Bytes> DataWithContentsOfURL(const FileURL& url, Error* error);

// writeToURL:options:error: with NSDataWritingAtomic: writes the bytes to a temporary file in
// the target's folder (hidden, never named like the target or ending in its extension), flushes
// it to disk and renames it over the target. On failure the temporary file is gone and the old
// target is untouched; a writer killed on the way leaves no temporary file for good. Error codes:
// 513 no permission, 640 no space, 642 read-only volume, 4 the folder is missing, 512 anything
// else.
bool WriteDataToURLAtomically(const Bytes& bytes, const FileURL& url, Error* error);

}  // namespace platform
