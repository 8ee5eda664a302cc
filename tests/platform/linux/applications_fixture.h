// What the tests of the Linux layer's applications share: bundles made in a sandbox, waiting a
// bounded time, and ending the processes a test started.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "../info_plist_text.h"
#include "support/process.h"
#include "support/sandbox.h"

// Makes a bundle at `path` whose Info.plist names `identifier` and `executable`.
inline void MakeBundle(const std::string& path, const std::string& identifier,
                       const std::string& executable = "App") {
  WriteText(path + "/Contents/Info.plist", InfoPlist(Entry("CFBundleIdentifier", identifier) +
                                                     Entry("CFBundleExecutable", executable)));
}

// Waits, a bounded time, for `done` to hold.
inline bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 100; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

// Ends a process this test started, and what it started in its process group, however the test
// ends.
class Reaper {
 public:
  explicit Reaper(pid_t pid = 0, bool child = false) : pid_(pid), child_(child) {}
  ~Reaper() { Kill(); }
  Reaper(const Reaper&) = delete;
  Reaper& operator=(const Reaper&) = delete;

  void Watch(pid_t pid) { pid_ = pid; }
  void Kill() {
    if (pid_ <= 0) return;
    KillProcessGroup(pid_);
    if (child_) waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_;
  bool child_;
};

class LinuxBundleTest : public SandboxTest {
 protected:
  std::string Applications() const { return home_ + "/Applications"; }
};
