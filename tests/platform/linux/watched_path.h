// What the code under test did to a folder or a file, seen through inotify. The kernel queues
// each event before the system call that caused it returns, so after the call under test the
// record is complete and nothing has to be waited for.
#pragma once

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

class WatchedPath {
 public:
  struct Event {
    std::uint32_t mask;
    std::string name;  // the entry inside a watched folder; empty for the watched item itself
  };

  WatchedPath(const std::string& path, std::uint32_t mask)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << "inotify_init1";
    if (fd_ >= 0) {
      EXPECT_GE(inotify_add_watch(fd_, path.c_str(), mask), 0) << path;
    }
  }
  ~WatchedPath() {
    if (fd_ >= 0) close(fd_);
  }
  WatchedPath(const WatchedPath&) = delete;
  WatchedPath& operator=(const WatchedPath&) = delete;

  // Every event queued since the last call.
  std::vector<Event> Take() {
    std::vector<Event> events;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        events.push_back({event->mask, event->len > 0 ? std::string(event->name) : ""});
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return events;
  }

  // The names of the entries that events with any of `mask` were about, in order.
  std::vector<std::string> Names(std::uint32_t mask) {
    std::vector<std::string> names;
    for (const Event& event : Take()) {
      if ((event.mask & mask) != 0) names.push_back(event.name);
    }
    return names;
  }

 private:
  int fd_;
};
