// rename(2), fsync(2) and realpath(3) of the test program that links this, observed: every call is
// logged, and a test may act on a file right after it was renamed into place, as another program
// could. open(2) is logged where it opens a process's arguments (/proc/<pid>/cmdline).
// Linked only into the test programs that need it; without a hook the calls are the system's own.
#pragma once

#include <functional>
#include <string>
#include <vector>

// "fsync <what the descriptor names>", "rename <from> <to>", "realpath <path>" and
// "open /proc/<pid>/cmdline", in the order they were made.
std::vector<std::string>& SyscallLog();

// Runs after each successful rename, with the new name.
void SetAfterRename(std::function<void(const std::string& to)> hook);

// Empties the log and removes the hook.
void ResetSyscallHooks();
