// Applications as Launch Services knows them: a stand-in bundle, registered under an identifier of
// its own, is found by that identifier and does not count as running until it is started.
#include "platform/applications.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <thread>

#include "../info_plist_text.h"
#include "platform/uuid.h"
#include "support/process.h"
#include "support/sandbox.h"

namespace {

const char kRegister[] =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/"
    "Support/lsregister";

// Registers the bundle at `path` with Launch Services, or forgets it with `forget`.
bool Register(const std::string& path, const std::string& folder, bool forget = false) {
  std::vector<std::string> argv = {kRegister};
  argv.push_back(forget ? "-u" : "-f");
  argv.push_back(path);
  const ProcessOutcome outcome =
      RunProcess(argv, {"PATH=/usr/bin:/bin"}, folder + "/lsregister.err", 60);
  return outcome.status == 0;
}

// Launch Services takes a registration in the background: the lookup is asked again until it
// finds the bundle, for up to ten seconds, as the smoke run waits for its stand-in.
std::optional<platform::FileURL> FoundOnceRegistered(const std::string& identifier) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    if (auto found = platform::URLForApplicationWithBundleIdentifier(identifier)) return found;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

class ApplicationsTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    identifier_ = "com.veloquin.test.standin-" + platform::NewUUIDString();
    bundle_ = root_ + "/Stand-in.app";
    WriteText(bundle_ + "/Contents/Info.plist", InfoPlist(Entry("CFBundleIdentifier", identifier_) +
                                                          Entry("CFBundleExecutable", "Stand-in") +
                                                          Entry("CFBundlePackageType", "APPL")));
    MakeFolder(bundle_ + "/Contents/MacOS");
    std::filesystem::copy_file("/usr/bin/true", bundle_ + "/Contents/MacOS/Stand-in");
    ASSERT_TRUE(Register(bundle_, root_)) << ReadText(root_ + "/lsregister.err");
  }
  void TearDown() override {
    Register(bundle_, root_, true);
    SandboxTest::TearDown();
  }

  std::string identifier_;
  std::string bundle_;
};

TEST_F(ApplicationsTest, AStandInIsFoundByItsIdentifierAndDoesNotRun) {
  const auto found = FoundOnceRegistered(identifier_);
  ASSERT_TRUE(found) << "Launch Services did not know the stand-in within 10 s";
  EXPECT_EQ(std::filesystem::canonical(found->path), std::filesystem::canonical(bundle_));
  EXPECT_TRUE(found->is_directory);
  EXPECT_EQ(platform::RunningApplicationCountWithBundleIdentifier(identifier_), 0u);
}

TEST_F(ApplicationsTest, AnIdentifierNoApplicationHasFindsNothing) {
  // Asked once the stand-in is known, so that a miss is not merely Launch Services being late.
  ASSERT_TRUE(FoundOnceRegistered(identifier_));
  EXPECT_FALSE(platform::URLForApplicationWithBundleIdentifier(identifier_ + ".other"));
  EXPECT_EQ(platform::RunningApplicationCountWithBundleIdentifier(identifier_ + ".other"), 0u);
}

}  // namespace
