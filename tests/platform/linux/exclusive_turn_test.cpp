// Taking turns through an advisory lock: an open refused for a passing reason is tried again
// within the patience, and the time waited is taken from it.
#include "platform/linux/exclusive_turn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/sandbox.h"

namespace {

class ExclusiveTurnTest : public SandboxTest {
 protected:
  // Whether another open file description of `path` can take the lock now.
  static bool LockIsFree(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (fd >= 0) close(fd);
    return free;
  }
};

// The opens refused before one succeeds, and with which errno: a passing refusal (a lease, a
// signal) is tried again and the turn is taken; a verdict is not, and the turn goes on without it.
TEST_F(ExclusiveTurnTest, AnOpenRefusedForAPassingReasonIsTriedAgain) {
  const std::string lock = root_ + "/lock";
  WriteText(lock, "");
  const struct {
    const char* name;
    int refusals;
    int err;
    bool turn_taken;
  } cases[] = {
      {"refused twice by a lease", 2, EWOULDBLOCK, true},
      {"interrupted once", 1, EINTR, true},
      {"refused for good", 1, EACCES, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int opens = 0;
    std::chrono::milliseconds patience{2000};
    {
      const platform::ExclusiveTurn turn(
          [&] {
            if (opens++ < c.refusals) {
              errno = c.err;
              return -1;
            }
            return open(lock.c_str(), O_RDONLY | O_CLOEXEC);
          },
          patience);
      EXPECT_EQ(LockIsFree(lock), !c.turn_taken);
    }
    EXPECT_EQ(opens, c.turn_taken ? c.refusals + 1 : c.refusals);
    EXPECT_TRUE(LockIsFree(lock)) << "the turn ends with its scope";
  }
}

// A wait that ran out is taken from the patience; one that ended with the turn costs nothing, so
// that many short waits behind a busy writer never use it up.
TEST_F(ExclusiveTurnTest, OnlyAWaitThatRanOutIsTakenFromThePatience) {
  const std::string lock = root_ + "/lock";
  WriteText(lock, "");
  const int held = open(lock.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  std::chrono::milliseconds patience{300};
  std::thread release([held] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    flock(held, LOCK_UN);
  });
  {
    const platform::ExclusiveTurn turn([&] { return open(lock.c_str(), O_RDONLY); }, patience);
  }
  release.join();
  EXPECT_EQ(patience.count(), 300) << "a wait that ended with the turn";
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  {
    const platform::ExclusiveTurn turn([&] { return open(lock.c_str(), O_RDONLY); }, patience);
  }
  EXPECT_EQ(patience.count(), 0) << "a lock held all along uses the whole patience";
  {
    const platform::ExclusiveTurn turn([&] { return open(lock.c_str(), O_RDONLY); }, patience);
  }
  EXPECT_EQ(patience.count(), 0);
  close(held);
}

}  // namespace
