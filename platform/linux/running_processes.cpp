#include "platform/linux/running_processes.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>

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

// How an application's executable shows among the processes: its real path; for a script, the
// real path of the program that runs it (the interpreter its first line names, or the program
// `env` looks up) and the spellings of the script's path that such a program is given (as the
// bundle names it, and its real path). Other processes' arguments are only ever compared with
// these as text: resolving them would touch files of theirs, which may hang (a share whose server
// has gone).
struct ExecutableForm {
  std::string file;
  std::string interpreter;  // empty: no script
  std::vector<std::string> spellings;
  std::string interpreter_as_written;  // in the script's first line
};

// The program `name` that `env` would run: the first executable of that name on PATH.
std::string FoundOnPath(const std::string& name) {
  const char* path = getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  for (std::size_t at = 0; at <= folders.size();) {
    const std::size_t end = std::min(folders.find(':', at), folders.size());
    const std::string candidate = folders.substr(at, end - at) + "/" + name;
    if (end > at && access(candidate.c_str(), X_OK) == 0) return RealPath(candidate);
    at = end + 1;
  }
  return std::string();
}

ExecutableForm FormOf(const std::string& executable) {
  ExecutableForm form{RealPath(executable), {}, {executable}, {}};
  if (form.file.empty()) return form;
  if (form.file != executable) form.spellings.push_back(form.file);
  const std::string head = Head(executable, 256);
  if (!head.starts_with("#!")) return form;
  const std::string line = head.substr(2, head.find('\n') - 2);
  std::vector<std::string> words;
  for (std::size_t at = line.find_first_not_of(" \t"); at != std::string::npos;
       at = line.find_first_not_of(" \t", at)) {
    const std::size_t end = line.find_first_of(" \t", at);
    words.push_back(line.substr(at, end == std::string::npos ? end : end - at));
    at = end;
  }
  if (words.empty()) return form;
  form.interpreter = RealPath(words[0]);
  form.interpreter_as_written = words[0];
  // "#!/usr/bin/env bash": env runs bash, which is what the process then runs.
  if (words[0].ends_with("/env") && words.size() > 1 && !words[1].starts_with('-')) {
    form.interpreter = FoundOnPath(words[1]);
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

// The executable a process runs, as its exe link reads: a file replaced or removed while the
// process runs it reads "<path> (deleted)", and the process still runs what was at <path>.
std::string WithoutDeletedMark(std::string exe) {
  constexpr std::string_view kDeleted = " (deleted)";
  if (exe.ends_with(kDeleted)) exe.resize(exe.size() - kDeleted.size());
  return exe;
}

// Whether the process runs the executable: by the executable it runs, first; its arguments count
// only where that is the script's interpreter (the script's path its first or, after an option
// from the script's first line, its second argument), or where the executable cannot be read.
// `arguments` reads them, and is called only there: reading them reads the other process's
// memory, which waits while that process maps or unmaps memory (a tenth of a second and more,
// behind a busy program) and may hang with it (on a share whose server has gone).
bool Runs(const std::optional<std::string>& exe,
          const std::function<const std::vector<std::string>&()>& arguments,
          const ExecutableForm& form) {
  const auto spelled = [&](std::size_t i) {
    const std::vector<std::string>& read = arguments();
    return i < read.size() &&
           std::find(form.spellings.begin(), form.spellings.end(), read[i]) != form.spellings.end();
  };
  const auto script_named = [&] { return spelled(1) || spelled(2); };
  if (exe) {
    const std::string running = WithoutDeletedMark(*exe);
    if (running == form.file) return true;
    return !form.interpreter.empty() && running == form.interpreter && script_named();
  }
  // Nothing else to go by: what it was started as.
  const std::vector<std::string>& read = arguments();
  return spelled(0) || (!form.interpreter.empty() && !read.empty() &&
                        (read[0] == form.interpreter || read[0] == form.interpreter_as_written) &&
                        script_named());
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
    std::optional<std::vector<std::string>> read;  // its arguments, once asked for
    const auto arguments = [&]() -> const std::vector<std::string>& {
      if (!read) read = ArgumentsOf(proc);
      return *read;
    };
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
