#include "support/process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/sandbox.h"

std::optional<User> UnprivilegedUser() {
  if (geteuid() != 0) return std::nullopt;
  const struct passwd* nobody = getpwnam("nobody");
  if (nobody == nullptr) return std::nullopt;
  return User{nobody->pw_uid, nobody->pw_gid};
}

bool GiveToAnotherUser(const std::string& path) {
  const auto other = UnprivilegedUser();
  return other && lchown(path.c_str(), other->uid, other->gid) == 0;
}

void HandOver(const std::string& path, const User& user) {
  namespace fs = std::filesystem;
  std::error_code ignored;
  lchown(path.c_str(), user.uid, user.gid);
  for (auto it = fs::recursive_directory_iterator(path, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    lchown(it->path().c_str(), user.uid, user.gid);
  }
}

int StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& err_path, const std::optional<User>& user) {
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  if (user) {
    // posix_spawn cannot change the user: the child drops to it between fork and exec, after it
    // has opened its standard error as the caller.
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setpgid(0, 0);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int null = open("/dev/null", O_RDONLY);
    if (err < 0 || null < 0 || dup2(err, STDERR_FILENO) < 0 || dup2(null, STDIN_FILENO) < 0 ||
        setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0) {
      _exit(127);
    }
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, args[0], &actions, &attributes, args.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return spawned == 0 ? pid : -1;
}

void KillProcessGroup(pid_t pid) {
  if (pid <= 0) return;
  if (kill(-pid, SIGKILL) != 0) kill(pid, SIGKILL);
}

ProcessOutcome WaitForProcess(int pid, double seconds, const std::string& err_path) {
  ProcessOutcome outcome;
  if (pid <= 0) return outcome;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      KillProcessGroup(pid);
      waitpid(pid, &status, 0);
      outcome.timed_out = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.err = ReadText(err_path);
  return outcome;
}

ProcessOutcome RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& err_path, double seconds,
                          const std::optional<User>& user) {
  return WaitForProcess(StartProcess(argv, env, err_path, user), seconds, err_path);
}

std::string InstallerSettingsPath(const std::string& home) {
  return home + "/Library/Preferences/com.veloquin.WordAddin.Installer.plist";
}

std::vector<std::string> SandboxEnvironment(const std::string& home, const std::string& tmp) {
  return {"HOME=" + home, "TMPDIR=" + tmp, "PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
}
