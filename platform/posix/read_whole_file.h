// For the backends: the bounded whole-file read behind DataWithContentsOfURL, with a limit of the
// caller's choosing. Plain POSIX, so that the macOS backend reads through it too: Foundation's own
// read can neither be bounded nor kept from waiting on a FIFO.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "platform/data.h"

namespace platform {

// How a whole-file read failed: whether anything is known of what stands at the path.
enum class WholeFileFailure {
  kNotRead,   // the open or a read failed (no such file, no permission, busy, an I/O error...)
  kNotAFile,  // opened, and found to be no regular file of at most the limit
};

// The bytes of the regular file at `path`, of at most `limit` bytes, with the errors of
// DataWithContentsOfURL (263 for a file over `limit`); `*failure` (when given) says how it
// failed. An open refused for a passing reason (the file is busy: another process holds a lease
// on it, or a signal came) is tried again, within a BusyFileWait, before its error is reported.
std::optional<Bytes> ReadWholeFile(const std::string& path, std::size_t limit, Error* error,
                                   WholeFileFailure* failure = nullptr);

// Whether an open or a lock was refused for a passing reason (`err` is EAGAIN, EWOULDBLOCK or
// EINTR: another process holds a lease or a lock on the file, or a signal came), and may be tried
// again; any other errno is a verdict on the file.
bool IsPassingRefusal(int err);

// A wait for a file that is busy now (leased by another process, or half written by one): up to
// a second for each file, at most once per file per run and at most three seconds in all per run,
// so that no number of busy files holds a program for long. A file whose wait ran out is not
// waited for again in the same run.
class BusyFileWait {
 public:
  explicit BusyFileWait(std::string path);
  ~BusyFileWait();
  BusyFileWait(const BusyFileWait&) = delete;
  BusyFileWait& operator=(const BusyFileWait&) = delete;

  // Pauses a moment and returns true while the file may still be waited for; false, at once,
  // when its time or the run's is up.
  bool PauseAgain();

 private:
  std::string path_;
  std::optional<std::chrono::steady_clock::time_point> paused_since_;
  bool gave_up_ = false;
};

// For tests: each test is a run of its own, with no file waited for yet.
void ForgetBusyFileWaitsForTest();

}  // namespace platform
