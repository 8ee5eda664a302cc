// Data objects: whole files read into memory and written atomically.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/error.h"
#include "platform/url.h"

namespace platform {

using Bytes = std::vector<std::uint8_t>;

// dataWithContentsOfURL:options:error: with options 0: the file's bytes, or nothing with a
// read error (260 no such file, 257 no permission, 256 anything else, a folder included).
std::optional<Bytes> DataWithContentsOfURL(const FileURL& url, Error* error);

// writeToURL:options:error: with NSDataWritingAtomic: writes a temporary file in the target's
// folder (never named like the target or ending in its extension), flushes it to disk and
// renames it over the target. On failure the temporary file is gone and the old target is
// untouched. Error codes: 513 no permission, 640 no space, 642 read-only volume, 4 the folder
// is missing, 512 anything else.
bool WriteDataToURLAtomically(const Bytes& bytes, const FileURL& url, Error* error);

}  // namespace platform
