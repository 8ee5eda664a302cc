#include "support/syscall_hooks.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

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
  SyscallLog().push_back(std::string("rename ") + from + " " + to);
  if (result == 0 && AfterRename()) AfterRename()(to);
  return result;
}

extern "C" int fsync(int fd) {
  static auto* const real = Real<int(int)>("fsync");
  char target[PATH_MAX] = {};
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  SyscallLog().push_back("fsync " + std::string(target, n > 0 ? static_cast<std::size_t>(n) : 0));
  return real(fd);
}

extern "C" char* realpath(const char* path, char* resolved) noexcept {
  static auto* const real = Real<char*(const char*, char*)>("realpath");
  SyscallLog().push_back(std::string("realpath ") + (path != nullptr ? path : ""));
  return real(path, resolved);
}
