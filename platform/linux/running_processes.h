// For the Linux layer's applications: which processes of this user run a given executable, as
// /proc tells it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// How many processes of this user run one of `executables` (paths as the bundles' Info.plists
// name them). A process counts when it runs that very file (through a link to it too, or after it
// was replaced while running), or, for a script, when the interpreter its first line names (or
// the program `#!/usr/bin/env` names) runs it, the script's path among its first arguments; a
// process whose own executable cannot be read (one that is not dumpable, one whose main thread
// has ended) is known by another of its threads' executable, else by the arguments it was started
// with. Other processes' arguments are compared as text, never resolved: nothing of theirs is
// touched on the disk.
std::size_t ProcessesRunning(const std::vector<std::string>& executables);

}  // namespace platform
