// This process's file-size limit (ulimit -f), lowered while an object lives: writing past it fails
// with EFBIG, and unlike permissions that stops root too. A child started meanwhile keeps the
// limit it was started with.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>

class FileSizeLimit {
 public:
  // With `ignore_signal`, SIGXFSZ is ignored meanwhile, as the programs ignore it, so that the
  // write fails rather than ending this process. Without it, the signal is left as it is: a child
  // started meanwhile inherits an ignored signal, which would hide whether it ignores it itself.
  explicit FileSizeLimit(rlim_t bytes, bool ignore_signal = true) : ignore_signal_(ignore_signal) {
    if (ignore_signal_) previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    EXPECT_EQ(getrlimit(RLIMIT_FSIZE, &saved_), 0);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    if (ignore_signal_) std::signal(SIGXFSZ, previous_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  bool ignore_signal_;
  rlimit saved_{};
  void (*previous_handler_)(int) = nullptr;
};
