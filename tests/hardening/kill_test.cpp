// The installer killed at random moments: the installed manifest is always whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "support/process.h"
#include "support/sandbox.h"

namespace {

class KillTest : public SandboxTest {};

TEST_F(KillTest, TheInstalledManifestIsNeverPartial) {
  MakeWordBundle(home_);
  // A previous install with other bytes, so that old and new can be told apart.
  const std::string previous = "<OfficeApp><Id>an earlier version</Id></OfficeApp>\n";
  WriteText(InstalledManifestPath(), previous);
  const auto packaged = ReadBytes(VELOQUIN_PACKAGED_MANIFEST);
  ASSERT_TRUE(packaged);
  const std::string wef = WordDocumentsPath() + "/wef";

  // Unhurried runs tell how long a whole run takes here; kills land anywhere inside it. The
  // quickest of three: on a busy machine one run can take many times as long as the next, and
  // kills spread over that span would mostly come after the run had ended.
  auto run_time = std::chrono::steady_clock::duration::max();
  for (int run = 0; run < 3; ++run) {
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(
        RunProcess({VELOQUIN_INSTALLER}, SandboxEnvironment(home_, tmp_), root_ + "/err").status,
        0);
    run_time = std::min(run_time, std::chrono::steady_clock::now() - started);
  }
  const long span_us =
      std::max<long>(1000, std::chrono::duration_cast<std::chrono::microseconds>(run_time).count());

  std::mt19937 random(12345);
  int trials = 0, absent = 0, old_bytes = 0, new_bytes = 0, killed = 0;
  // 300 trials, or as many as 40 seconds allow; on a machine so busy that this is fewer than 100,
  // it goes on to 100, for two minutes at most.
  const auto start = std::chrono::steady_clock::now();
  const auto enough = [&] {
    const auto waited = std::chrono::steady_clock::now() - start;
    return trials >= 300 || (waited >= std::chrono::seconds(40) && trials >= 100) ||
           waited >= std::chrono::seconds(120);
  };
  while (!enough()) {
    ++trials;
    switch (trials % 3) {
      case 0:
        std::filesystem::remove(InstalledManifestPath());
        break;
      case 1:
        WriteText(InstalledManifestPath(), previous);
        break;
      default:
        break;  // the packaged bytes from the run before
    }
    const int pid =
        StartProcess({VELOQUIN_INSTALLER}, SandboxEnvironment(home_, tmp_), root_ + "/err");
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(
        std::chrono::microseconds(std::uniform_int_distribution<long>(0, span_us)(random)));
    kill(pid, SIGKILL);
    const ProcessOutcome outcome = WaitForProcess(pid, 10, root_ + "/err");
    if (outcome.signal == SIGKILL) ++killed;

    const auto bytes = ReadBytes(InstalledManifestPath());
    if (!bytes) {
      ++absent;
    } else if (*bytes == *packaged) {
      ++new_bytes;
    } else {
      ASSERT_EQ(std::string(bytes->begin(), bytes->end()), previous) << "trial " << trials;
      ++old_bytes;
    }
    for (const auto& entry : std::filesystem::directory_iterator(wef)) {
      const std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == std::filesystem::path(InstalledManifestPath()).filename().string() ||
                  name.substr(name.size() - 4) != ".xml")
          << "a temporary file that looks like a manifest: " << name;
    }
  }
  // A writer killed between naming its temporary file and renaming it leaves the file behind
  // (the window is short: the file has no name while it is written). Once such leftovers are old
  // enough that no writer can still be at work on them, the next run removes them.
  const std::string preferences = home_ + "/Library/Preferences";
  int leftovers = 0;
  for (const std::string& folder : {wef, preferences}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().filename().string().front() != '.') continue;
      ++leftovers;
      Age(entry.path().string(), 3600);
    }
  }
  std::printf(
      "kill trials %d over %ld us: killed %d, manifest absent %d, previous bytes %d, new bytes %d, "
      "temporaries left %d\n",
      trials, span_us, killed, absent, old_bytes, new_bytes, leftovers);
  EXPECT_GE(trials, 100);
  EXPECT_GT(killed, 0);

  ASSERT_EQ(
      RunProcess({VELOQUIN_INSTALLER}, SandboxEnvironment(home_, tmp_), root_ + "/err").status, 0);
  for (const std::string& folder : {wef, preferences}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      EXPECT_NE(entry.path().filename().string().front(), '.')
          << "a temporary file left for good: " << entry.path();
    }
  }
}

}  // namespace
