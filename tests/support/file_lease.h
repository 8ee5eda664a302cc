// Another process holding a write lease on a file (fcntl F_SETLEASE, Linux), as a file server or
// a sync tool does: every open of the file by anyone else fails with EWOULDBLOCK, or waits, until
// the holder lets go. The holder is asked to let go at the first such open, and lets go when its
// time is up or when the lease ends, whichever comes first.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "support/tied_child.h"

class FileLease {
 public:
  // Takes the lease in a child process, for `seconds`; held() says whether it was granted (only
  // to the file's owner or a privileged process, on a file no one else has open).
  FileLease(const std::string& path, double seconds) {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = ForkTiedToThisProcess();
    if (pid_ == 0) {
      close(ready[0]);
      // Asked to let go, the holder keeps the lease for its time all the same.
      signal(SIGIO, SIG_IGN);
      const int fd = open(path.c_str(), O_RDONLY);
      const char held = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0 ? 1 : 0;
      (void)!write(ready[1], &held, 1);
      if (held) usleep(static_cast<useconds_t>(seconds * 1e6));
      _exit(0);
    }
    close(ready[1]);
    char held = 0;
    if (pid_ > 0 && read(ready[0], &held, 1) == 1) held_ = held == 1;
    close(ready[0]);
  }
  ~FileLease() { End(); }
  FileLease(const FileLease&) = delete;
  FileLease& operator=(const FileLease&) = delete;

  bool held() const { return held_; }

  // Lets go now.
  void End() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  bool held_ = false;
};
