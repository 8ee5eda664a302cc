// Many installers at once into one home.
#include <gtest/gtest.h>

#include "platform/linux/property_list.h"
#include "support/process.h"
#include "support/sandbox.h"

namespace {

class ConcurrencyTest : public SandboxTest {};

TEST_F(ConcurrencyTest, TwentyInstallersAtOnceAllEndWithAGoodManifestAndSettings) {
  MakeWordBundle(home_);
  MakeFolder(WordDocumentsPath());
  constexpr int kRuns = 20;
  std::vector<int> pids;
  for (int i = 0; i < kRuns; ++i) {
    pids.push_back(StartProcess({VELOQUIN_INSTALLER}, SandboxEnvironment(home_, tmp_),
                                root_ + "/err-" + std::to_string(i)));
    ASSERT_GT(pids.back(), 0);
  }
  for (int i = 0; i < kRuns; ++i) {
    const ProcessOutcome outcome =
        WaitForProcess(pids[static_cast<std::size_t>(i)], 60, root_ + "/err-" + std::to_string(i));
    EXPECT_FALSE(outcome.timed_out) << "run " << i;
    EXPECT_EQ(outcome.status, 0) << "run " << i << ": " << outcome.err;
  }
  EXPECT_EQ(ReadBytes(InstalledManifestPath()), ReadBytes(VELOQUIN_PACKAGED_MANIFEST));
  const auto settings = ReadBytes(InstallerSettingsPath(home_));
  ASSERT_TRUE(settings);
  const auto dictionary = platform::ParsePropertyList(*settings);
  ASSERT_TRUE(dictionary);
  EXPECT_NE(platform::FindPlistValue(*dictionary, "WordDocumentsBookmark"), nullptr);
  EXPECT_NE(platform::FindPlistValue(*dictionary, "LastInstalledManifest"), nullptr);
  EXPECT_NE(platform::FindPlistValue(*dictionary, "LastInstallVerifiedAt"), nullptr);
}

}  // namespace
