// Running a built program as a child process, with a chosen environment and a bound on its time.
#pragma once

#include <string>
#include <vector>

struct ProcessOutcome {
  int status = -1;  // exit status; -1 when killed or when it could not start
  int signal = 0;   // the signal that ended it, if one did
  bool timed_out = false;
  std::string err;  // what it wrote to standard error
};

// Starts `argv[0]` with exactly `env`, standard input from /dev/null and standard error to
// `err_path`; returns its pid, or -1.
int StartProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                 const std::string& err_path);

// Waits for `pid` at most `seconds`, then kills it; reads `err_path` into the outcome.
ProcessOutcome WaitForProcess(int pid, double seconds, const std::string& err_path);

// Both of the above.
ProcessOutcome RunProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                          const std::string& err_path, double seconds = 30);

// HOME, TMPDIR, PATH and LANG for a program run in a sandbox, with no display.
std::vector<std::string> SandboxEnvironment(const std::string& home, const std::string& tmp);
