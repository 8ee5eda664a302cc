#include "platform/linux/running_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace platform {
namespace {

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? buffer : std::string();
}

// At most `limit` bytes of the file at `path`; empty when it cannot be read.
std::string Head(const std::string& path, std::size_t limit) {
  std::string text;
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  ssize_t n;
  while (text.size() < limit && (n = read(fd, buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  return text.substr(0, limit);
}

std::optional<std::string> LinkTarget(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
  if (n <= 0) return std::nullopt;
  return std::string(target, static_cast<std::size_t>(n));
}

// How an application's executable shows among the processes: its real path, and for a script the
// real path of the interpreter its first line names.
struct ExecutableForm {
  std::string file;
  std::string interpreter;  // empty: no script
};

ExecutableForm FormOf(const std::string& executable) {
  ExecutableForm form{RealPath(executable), {}};
  const std::string head = Head(executable, 256);
  if (head.starts_with("#!")) {
    const std::size_t start = head.find_first_not_of(" \t", 2);
    const std::size_t end = head.find_first_of(" \t\n", start);
    if (start != std::string::npos) {
      form.interpreter = RealPath(head.substr(start, end == std::string::npos ? end : end - start));
    }
  }
  return form;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const struct dirent* entry = readdir(dir)) {
    if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return names;
}

// Whether the process is this user's: its real user, as its status says (the folder of a process
// that is not dumpable belongs to root, whoever runs it).
bool IsThisUsers(const std::string& proc) {
  const std::string status = Head(proc + "/status", 16 * 1024);
  const std::size_t uid = status.find("\nUid:");
  return uid != std::string::npos && std::strtoul(status.c_str() + uid + 5, nullptr, 10) ==
                                         static_cast<unsigned long>(getuid());
}

// The process's executable: its own, else that of any of its threads (the main thread may have
// ended while others run). Nothing when none can be read (a process that is not dumpable).
std::optional<std::string> ExecutableOf(const std::string& proc) {
  if (auto exe = LinkTarget(proc + "/exe")) return exe;
  for (const std::string& task : Entries(proc + "/task")) {
    if (auto exe = LinkTarget(proc + "/task/" + task + "/exe")) return exe;
  }
  return std::nullopt;
}

std::vector<std::string> ArgumentsOf(const std::string& proc) {
  const std::string line = Head(proc + "/cmdline", 64 * 1024);
  std::vector<std::string> arguments;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t end = line.find('\0', at);
    arguments.push_back(line.substr(at, end == std::string::npos ? end : end - at));
    at = end == std::string::npos ? line.size() : end + 1;
  }
  return arguments;
}

// Whether the process runs the executable. A script's interpreter gets the script's path as its
// first or, after an option from the script's first line, its second argument.
bool Runs(const std::optional<std::string>& exe, const std::vector<std::string>& arguments,
          const ExecutableForm& form) {
  const auto is = [&](std::size_t i, const std::string& real) {
    return i < arguments.size() && arguments[i].starts_with('/') && RealPath(arguments[i]) == real;
  };
  const bool script_named = is(1, form.file) || is(2, form.file);
  if (exe) {
    return *exe == form.file ||
           (!form.interpreter.empty() && *exe == form.interpreter && script_named);
  }
  // Nothing else to go by: what it was started as.
  return is(0, form.file) || (!form.interpreter.empty() && is(0, form.interpreter) && script_named);
}

}  // namespace

std::size_t ProcessesRunning(const std::vector<std::string>& executables) {
  std::vector<ExecutableForm> forms;
  for (const std::string& executable : executables) {
    ExecutableForm form = FormOf(executable);
    if (!form.file.empty()) forms.push_back(std::move(form));
  }
  if (forms.empty()) return 0;
  std::size_t count = 0;
  for (const std::string& entry : Entries("/proc")) {
    if (entry.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string proc = "/proc/" + entry;
    if (!IsThisUsers(proc)) continue;
    const auto exe = ExecutableOf(proc);
    const auto arguments = ArgumentsOf(proc);
    for (const ExecutableForm& form : forms) {
      if (Runs(exe, arguments, form)) {
        ++count;
        break;
      }
    }
  }
  return count;
}

}  // namespace platform
