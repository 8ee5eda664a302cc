// Where the test sandboxes are made: a folder whose path is its real path, so that a path in a
// sandbox reads the same after its links are resolved.
#pragma once

#include <string>

std::string SandboxParentFolder();
