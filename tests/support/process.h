// Running a built program as a child process, with a chosen environment and a bound on its time.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

struct ProcessOutcome {
  int status = -1;  // exit status; -1 when killed or when it could not start
  int signal = 0;   // the signal that ended it, if one did
  bool timed_out = false;
  std::string err;  // what it wrote to standard error
};

// A user to run a program as.
struct User {
  uid_t uid;
  gid_t gid;
};

// Root is not stopped by file permissions: where the tests run as root, a program that must meet
// a denied permission runs as "nobody". Nothing when the tests already run unprivileged.
std::optional<User> UnprivilegedUser();

// Gives the item at `path` itself (a link, not its target) to another user than this one, where
// the tests run as root; false where they cannot, and the case that needs it is skipped.
bool GiveToAnotherUser(const std::string& path);

// Gives `path` and everything below it to `user`.
void HandOver(const std::string& path, const User& user);

// Starts `argv[0]` with exactly `env`, standard input from /dev/null and standard error to
// `err_path`, as `user` when one is given, as the leader of a process group of its own (which
// KillProcessGroup ends with whatever it started); returns its pid, or -1.
int StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& err_path, const std::optional<User>& user = std::nullopt);

// Kills the process group `pid` leads, or the process alone where it leads none: a script's
// children go with it, rather than living on, holding the test's output open.
void KillProcessGroup(pid_t pid);

// Waits for `pid` at most `seconds`, then kills its group; reads `err_path` into the outcome.
ProcessOutcome WaitForProcess(int pid, double seconds, const std::string& err_path);

// Both of the above.
ProcessOutcome RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& err_path, double seconds = 30,
                          const std::optional<User>& user = std::nullopt);

// The installer's settings file under `home`, where the built installer keeps them.
std::string InstallerSettingsPath(const std::string& home);

// HOME, TMPDIR, PATH and LANG for a program run in a sandbox, with no display.
std::vector<std::string> SandboxEnvironment(const std::string& home, const std::string& tmp);
