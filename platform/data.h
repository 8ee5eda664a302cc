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

// writeToURL:options:error: with NSDataWritingAtomic: the target is replaced whole or not at all,
// and on failure the old target is untouched. Error codes: 513 no permission, 640 no space, 642
// read-only volume, 4 the folder is missing, 512 anything else. How:
// - Linux: the bytes go to a temporary file in the target's folder (hidden, never named like the
//   target or ending in its extension, and without any name until it is whole where the file
//   system allows), flushed to disk and renamed over the target. On failure the temporary file is
//   gone; one that a killed writer left is removed by a later write to the same target once it is
//   five minutes old.
// - macOS: Foundation's atomic write, which promises the atomic replacement and no more: where
//   its auxiliary file lives and what it is called, whether it reaches the disk before the
//   rename, and what a writer killed on the way leaves behind are Foundation's, and nothing here
//   sweeps up after it.
bool WriteDataToURLAtomically(const Bytes& bytes, const FileURL& url, Error* error);

}  // namespace platform
