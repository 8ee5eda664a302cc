// Where the test sandboxes are made: a folder whose path is its real path, so that a path in a
// sandbox reads the same after its links are resolved.
#pragma once

#include <optional>
#include <string>

// The folder, or nothing when there is none, with the cause in `*why_not`.
std::optional<std::string> SandboxParentFolder(std::string* why_not);
