#include "support/syscall_hooks.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <cstdarg>
#include <mutex>
#include <string_view>

namespace {

std::function<void(const std::string&)>& AfterRename() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

template <class Function>
Function* Real(const char* name) {
  return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

}  // namespace

std::vector<std::string>& SyscallLog() {
  static std::vector<std::string> log;
  return log;
}

namespace {

// Threads of one test (programs opened at once, a lock let go) make these calls side by side, so
// every entry is added under one lock.
void Record(std::string entry) {
  static std::mutex mutex;
  const std::lock_guard<std::mutex> lock(mutex);
  SyscallLog().push_back(std::move(entry));
}

}  // namespace

void SetAfterRename(std::function<void(const std::string& to)> hook) {
  AfterRename() = std::move(hook);
}

void ResetSyscallHooks() {
  SyscallLog().clear();
  AfterRename() = nullptr;
}

extern "C" int rename(const char* from, const char* to) {
  static auto* const real = Real<int(const char*, const char*)>("rename");
  const int result = real(from, to);
  Record(std::string("rename ") + from + " " + to);
  if (result == 0 && AfterRename()) AfterRename()(to);
  return result;
}

extern "C" int fsync(int fd) {
  static auto* const real = Real<int(int)>("fsync");
  char target[PATH_MAX] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  Record("fsync " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0));
  return real(fd);
}

extern "C" char* realpath(const char* path, char* resolved) noexcept {
  static auto* const real = Real<char*(const char*, char*)>("realpath");
  Record(std::string("realpath ") + (path != nullptr ? path : ""));
  return real(path, resolved);
}

// Opens of another process's arguments, which read that process's memory. (The platform layer
// calls open(2) by that name: no 64-bit file offsets are asked for.)
extern "C" int open(const char* path, int flags, ...) {
  static auto* const real = Real<int(const char*, int, ...)>("open");
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list arguments;
    va_start(arguments, flags);
    mode = va_arg(arguments, mode_t);
    va_end(arguments);
  }
  const std::string_view seen = path;
  if (seen.starts_with("/proc/") && seen.ends_with("/cmdline")) Record("open " + std::string(seen));
  return real(path, flags, mode);
}
