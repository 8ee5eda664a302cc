// For the Linux layer: programs of this user taking turns through an advisory lock.
#pragma once

#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace platform {

// Holds an exclusive advisory lock (flock) on the descriptor it is given, which it closes at the
// end. A lock that another process holds for longer than `patience` (one that hangs) is not waited
// for, nor one that cannot be had at all (no descriptor): the turn goes on without it.
class ExclusiveTurn {
 public:
  ExclusiveTurn(int fd, std::chrono::milliseconds patience) : fd_(fd) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (fd_ >= 0 && flock(fd_, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  ~ExclusiveTurn() {
    if (fd_ >= 0) close(fd_);
  }
  ExclusiveTurn(const ExclusiveTurn&) = delete;
  ExclusiveTurn& operator=(const ExclusiveTurn&) = delete;

 private:
  int fd_;
};

}  // namespace platform
