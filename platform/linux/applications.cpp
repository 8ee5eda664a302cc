#include "platform/applications.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/bundle.h"
#include "platform/file_manager.h"

namespace platform {
namespace {

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

// Every installed bundle with that identifier, in the order they are searched.
std::vector<FileURL> ApplicationsWithBundleIdentifier(const std::string& bundle_id) {
  std::vector<FileURL> found;
  // A bundle is looked into for its identifier, any other folder for bundles one level down
  // (a file lists no entries, and a file named like a bundle has no Info.plist).
  auto consider = [&](const std::string& path) {
    if (!path.ends_with(".app")) return false;
    const FileURL bundle = FileURLWithPath(path, true);
    if (InfoPlistString(bundle, "CFBundleIdentifier") == bundle_id) found.push_back(bundle);
    return true;
  };
  const std::string roots[] = {URLPath(HomeDirectoryForCurrentUser()) + "/Applications",
                               "/Applications"};
  for (const std::string& root : roots) {
    for (const std::string& name : FolderEntries(root)) {
      const std::string path = root + "/" + name;
      if (consider(path)) continue;
      for (const std::string& inner : FolderEntries(path)) consider(path + "/" + inner);
    }
  }
  return found;
}

std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? buffer : path;
}

}  // namespace

std::optional<FileURL> URLForApplicationWithBundleIdentifier(const std::string& bundle_id) {
  const auto found = ApplicationsWithBundleIdentifier(bundle_id);
  if (found.empty()) return std::nullopt;
  return found.front();
}

bool OpenApplicationAtURL(const FileURL& application) {
  const auto name = InfoPlistString(application, "CFBundleExecutable");
  if (!name || name->empty() || name->find('/') != std::string::npos) return false;
  const std::string executable = URLPath(application) + "/Contents/MacOS/" + *name;

  // A pipe that closes on exec tells whether the grandchild started; the middle child exits at
  // once so the application is nobody's child of ours.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  const pid_t middle = fork();
  if (middle < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (middle == 0) {
    setsid();
    const pid_t child = fork();
    if (child != 0) _exit(child > 0 ? 0 : 1);
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
    }
    char* const argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    execv(executable.c_str(), argv);
    const int err = errno;
    (void)!write(report[1], &err, sizeof err);
    _exit(127);
  }
  close(report[1]);
  int status = 0;
  while (waitpid(middle, &status, 0) < 0 && errno == EINTR) {
  }
  int err = 0;
  ssize_t n;
  while ((n = read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
  }
  close(report[0]);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 && n == 0;
}

std::size_t RunningApplicationCountWithBundleIdentifier(const std::string& bundle_id) {
  std::vector<std::string> prefixes;
  for (const FileURL& bundle : ApplicationsWithBundleIdentifier(bundle_id)) {
    prefixes.push_back(RealPath(URLPath(bundle)) + "/");
  }
  if (prefixes.empty()) return 0;
  std::size_t count = 0;
  for (const std::string& entry : FolderEntries("/proc")) {
    if (entry.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string proc = "/proc/" + entry;
    struct stat info;
    if (stat(proc.c_str(), &info) != 0 || info.st_uid != getuid()) continue;
    char exe[PATH_MAX];
    const ssize_t n = readlink((proc + "/exe").c_str(), exe, sizeof exe - 1);
    if (n <= 0) continue;
    const std::string path(exe, static_cast<std::size_t>(n));
    for (const std::string& prefix : prefixes) {
      if (path.compare(0, prefix.size(), prefix) == 0) {
        ++count;
        break;
      }
    }
  }
  return count;
}

}  // namespace platform
