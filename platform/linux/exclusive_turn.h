// For the Linux layer: programs of this user taking turns through an advisory lock.
#pragma once

#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/posix/read_whole_file.h"

namespace platform {

// Holds an exclusive advisory lock (flock) on the file that `open` opens (without blocking:
// O_NONBLOCK, so that a lease another process holds on it refuses the open at once instead of
// making it wait the kernel's lease-break time), and closes it at the end. An open refused for a
// passing reason is tried again, and a lock another process holds is waited for, both within
// `patience` in all: a lock held longer (by a program that hangs), or one that cannot be had at
// all, is not waited for, and the turn goes on without it. A wait that ran out, the turn not
// taken, is taken from `patience`, so that one budget bounds what a run loses to a program that
// hangs, while turns taken after a wait cost it nothing.
class ExclusiveTurn {
 public:
  ExclusiveTurn(const std::function<int()>& open, std::chrono::milliseconds& patience) {
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + patience;
    const auto wait = [&] {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return true;
    };
    while ((fd_ = open()) < 0 && IsPassingRefusal(errno) && wait()) {
    }
    bool taken = false;
    while (fd_ >= 0 && !(taken = flock(fd_, LOCK_EX | LOCK_NB) == 0) && errno == EWOULDBLOCK &&
           wait()) {
    }
    if (taken) return;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    patience -= std::min(patience, waited);
  }
  ~ExclusiveTurn() {
    if (fd_ >= 0) close(fd_);
  }
  ExclusiveTurn(const ExclusiveTurn&) = delete;
  ExclusiveTurn& operator=(const ExclusiveTurn&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace platform
