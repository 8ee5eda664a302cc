#include "platform/applications.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/close_range.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/bundle.h"
#include "platform/file_errors.h"
#include "platform/file_manager.h"
#include "platform/linux/exclusive_turn.h"
#include "platform/linux/running_processes.h"
#include "platform/posix/read_whole_file.h"

namespace platform {
namespace {

// Whether a failed look into a bundle or a folder leaves open what it holds: anything but nothing
// there (ENOENT) or a file on the way (ENOTDIR) — no permission, a busy file, no descriptor left,
// a disk error. An error without an errno (an Info.plist that does not parse) is a verdict.
bool LeavesOpen(const Error& error) {
  return error.posix_errno != 0 && error.posix_errno != ENOENT && error.posix_errno != ENOTDIR;
}

// Keeps the first error of a look that could not tell in `*could_not_tell`, when given.
void NoteCouldNotTell(std::optional<Error>* could_not_tell, const Error& error) {
  if (could_not_tell != nullptr && !*could_not_tell && LeavesOpen(error)) *could_not_tell = error;
}

// The names in `folder`, in order: the same bundles are found in the same order, whatever order
// the file system keeps them in. A folder that is there and cannot be listed notes why.
std::vector<std::string> FolderEntries(const std::string& folder,
                                       std::optional<Error>* could_not_tell = nullptr) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    NoteCouldNotTell(could_not_tell, ErrorFromErrno(errno, FileOperation::kAttributes, folder));
    return names;
  }
  while (const struct dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// The bundle's executable, when its Info.plist names one inside the bundle.
std::optional<std::string> ExecutablePath(const FileURL& application) {
  const auto name = InfoPlistString(application, "CFBundleExecutable");
  if (!name || name->empty() || name->find('/') != std::string::npos || *name == "." ||
      *name == "..") {
    return std::nullopt;
  }
  return URLPath(application) + "/Contents/MacOS/" + *name;
}

// Whether the item at `path` (a link followed) can be changed by no one but this user and root:
// it belongs to one of them, and neither its group nor others may write it. A missing item is
// no one's, and runs nothing.
bool OnlyThisUserOrRootMayChange(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return errno == ENOENT || errno == ENOTDIR;
  return (info.st_uid == geteuid() || info.st_uid == 0) &&
         (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether running the copy runs what this user or root put there: the bundle, its Contents, its
// Contents/MacOS and its executable can be changed by no one else. A copy that another user made,
// or may change (one in a folder that everyone may write, say), is passed over: it would run as
// this user.
bool IsThisUsersToRun(const FileURL& application) {
  const std::string bundle = URLPath(application);
  const std::string executable = ExecutablePath(application).value_or(bundle);
  return OnlyThisUserOrRootMayChange(bundle) && OnlyThisUserOrRootMayChange(bundle + "/Contents") &&
         OnlyThisUserOrRootMayChange(bundle + "/Contents/MacOS") &&
         OnlyThisUserOrRootMayChange(executable);
}

// Every installed bundle with that identifier that is this user's to run, in the order they are
// searched: ~/Applications before /Applications, then by name. The first look that could not tell
// what it holds (a bundle whose Info.plist could not be read: busy past the wait for busy files,
// no permission, no descriptor left; a folder that could not be listed), which may hide one of
// them too, leaves its error in `*could_not_tell` (when given).
std::vector<FileURL> ApplicationsWithBundleIdentifier(
    const std::string& bundle_id, std::optional<Error>* could_not_tell = nullptr) {
  std::vector<FileURL> found;
  // A bundle is looked into for its identifier, any other folder for bundles one level down
  // (a file lists no entries, and a file named like a bundle has no Info.plist).
  auto consider = [&](const std::string& path) {
    if (!path.ends_with(".app")) return false;
    const FileURL bundle = FileURLWithPath(path, true);
    Error error;
    const auto identifier = InfoPlistString(bundle, "CFBundleIdentifier", &error);
    if (identifier == bundle_id && IsThisUsersToRun(bundle)) found.push_back(bundle);
    if (!identifier) NoteCouldNotTell(could_not_tell, error);
    return true;
  };
  const std::string roots[] = {URLPath(HomeDirectoryForCurrentUser()) + "/Applications",
                               "/Applications"};
  for (const std::string& root : roots) {
    for (const std::string& name : FolderEntries(root, could_not_tell)) {
      const std::string path = root + "/" + name;
      if (consider(path)) continue;
      for (const std::string& inner : FolderEntries(path, could_not_tell)) {
        consider(path + "/" + inner);
      }
    }
  }
  return found;
}

bool CanBeStarted(const FileURL& application) {
  const auto executable = ExecutablePath(application);
  struct stat info;
  return executable && stat(executable->c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         access(executable->c_str(), X_OK) == 0;
}

// How many processes of this user run one of the copies' own executables.
std::size_t ProcessesRunningOneOf(const std::vector<FileURL>& copies) {
  std::vector<std::string> executables;
  for (const FileURL& copy : copies) {
    if (auto executable = ExecutablePath(copy)) executables.push_back(std::move(*executable));
  }
  return ProcessesRunning(executables);
}

// Starts `executable` detached from this process: a pipe that closes on exec tells whether it
// started; the middle child exits at once so the application is nobody's child of ours.
bool StartDetached(const std::string& executable) {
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
    // The programs ignore SIGXFSZ for themselves; what they start gets the default. Nor does it
    // get any descriptor of ours but the three standard ones (a lock a caller holds, say): each
    // closes when the executable starts.
    signal(SIGXFSZ, SIG_DFL);
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
      for (int fd = 3; fd < 1024; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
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

// The folder `parent`/`name`, made when missing, opened when it is a folder of this user that no
// one else may enter; -1 otherwise.
int OpenPrivateFolder(const std::string& parent, const std::string& name = "veloquin-launch") {
  if (parent.empty() || parent.front() != '/') return -1;
  const std::string folder = parent + "/" + name;
  mkdir(folder.c_str(), 0700);
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat info;
  if (fd >= 0 && fstat(fd, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 077) == 0) {
    return fd;
  }
  if (fd >= 0) close(fd);
  return -1;
}

// Where the launch locks live: a folder only this user can reach, in the user's runtime folder,
// else in the user's cache folder (made as the user's own when missing), else in the temporary
// folder under a name of this user's own (so that in a folder everyone shares, another user's
// folder of that name can only make it fail, never stand in for it).
int OpenLaunchLockFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  int fd = OpenPrivateFolder(runtime != nullptr ? runtime : "");
  if (fd >= 0) return fd;
  const char* cache_home = std::getenv("XDG_CACHE_HOME");
  std::string cache = cache_home != nullptr && cache_home[0] == '/'
                          ? cache_home
                          : URLPath(HomeDirectoryForCurrentUser()) + "/.cache";
  mkdir(cache.c_str(), 0700);
  fd = OpenPrivateFolder(cache);
  if (fd >= 0) return fd;
  return OpenPrivateFolder(URLPath(TemporaryDirectory()),
                           "veloquin-launch-" + std::to_string(geteuid()));
}

// The lock file's name for an identity: its letters, digits, dots, hyphens and underscores, each
// other byte an underscore, cut to a length every file system takes.
std::string LaunchLockName(const std::string& identity) {
  std::string name = identity.substr(0, 200);
  for (char& ch : name) {
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '.' && ch != '-') ch = '_';
  }
  return "launch-" + name + ".lock";
}

// Programs that open the same application at the same moment take turns, so that each sees the
// copy the one before it started: an advisory lock on a file keyed by the application's
// identity, in a folder that only this user can reach, so that no one else can hold it. A lock
// held for longer than a start takes (by a program of this user that hangs) is not waited for,
// nor is one that cannot be had at all: the program goes on without its turn.
int OpenLaunchLock(const std::string& identity) {
  const int folder = OpenLaunchLockFolder();
  if (folder < 0) return -1;
  const int fd = openat(folder, LaunchLockName(identity).c_str(),
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  const int err = errno;
  close(folder);
  errno = err;
  return fd;
}
constexpr std::chrono::milliseconds kLaunchTurnPatience{2000};

// The copies of `application` in the order they are tried: the bundle itself, then every other
// installed bundle with its identity, in the search order.
std::vector<FileURL> CopiesOf(const FileURL& application,
                              const std::optional<std::string>& identity) {
  std::vector<FileURL> copies = {application};
  if (!identity) return copies;
  for (const FileURL& copy : ApplicationsWithBundleIdentifier(*identity)) {
    if (copy.path != application.path) copies.push_back(copy);
  }
  return copies;
}

}  // namespace

std::optional<FileURL> URLForApplicationWithBundleIdentifier(const std::string& bundle_id,
                                                             Error* error) {
  std::optional<Error> could_not_tell;
  const auto found = ApplicationsWithBundleIdentifier(bundle_id, &could_not_tell);
  if (found.empty()) {
    // Not found is not known while a bundle or a folder that may hold it could not be looked into.
    if (could_not_tell) ReportError(error, std::move(*could_not_tell));
    return std::nullopt;
  }
  // A copy whose executable cannot be started is passed over for one that can; a lone broken copy
  // still counts as installed, and fails when it is opened.
  const auto startable = std::find_if(found.begin(), found.end(), CanBeStarted);
  return startable != found.end() ? *startable : found.front();
}

bool OpenApplicationAtURL(const FileURL& application, bool /*activates*/) {
  const auto identity = InfoPlistString(application, "CFBundleIdentifier");
  std::chrono::milliseconds patience = kLaunchTurnPatience;
  const ExclusiveTurn turn([&] { return OpenLaunchLock(identity.value_or("")); }, patience);
  const std::vector<FileURL> copies = CopiesOf(application, identity);
  // An application that already runs, from whichever copy, is not started twice: opening it
  // succeeds, as activating it does on a Mac.
  if (ProcessesRunningOneOf(copies) > 0) return true;
  // A copy that cannot be started (a corrupt or foreign executable, a script whose interpreter is
  // missing) gives way to the next; the outcome is the last one's.
  for (const FileURL& copy : copies) {
    const auto executable = ExecutablePath(copy);
    if (executable && IsThisUsersToRun(copy) && StartDetached(*executable)) return true;
  }
  return false;
}

std::size_t RunningApplicationCountWithBundleIdentifier(const std::string& bundle_id) {
  return ProcessesRunningOneOf(ApplicationsWithBundleIdentifier(bundle_id));
}

bool OpenURL(const std::string& url) {
  // What the address names (a pane of macOS's System Settings) exists only on a Mac; the user
  // reads where to go in the alert that offered it.
  std::fprintf(stderr, "veloquin: not opened, no application here handles this address: %s\n",
               url.c_str());
  return false;
}

}  // namespace platform
