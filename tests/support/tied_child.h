// A child process that cannot outlive the test program (Linux: it is killed when its parent ends).
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

// fork(), the child ending with this process, should the test end first: 0 in the child, the
// child's pid (or -1) here. A child whose parent ended before it could be tied to it ends at once.
inline pid_t ForkTiedToThisProcess() {
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(0);
  }
  return pid;
}
