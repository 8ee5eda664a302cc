// Files that another process holds a lease on (support/file_lease.h): a busy file is not a broken
// one. A read waits a moment for the holder to let go; a holder that does not is reported as the
// busy file it is; and settings that could not be read for it are neither moved aside nor changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/data.h"
#include "platform/linux/property_list.h"
#include "platform/posix/read_whole_file.h"
#include "platform/settings.h"
#include "support/case_name.h"
#include "support/file_lease.h"
#include "support/sandbox.h"

namespace {

constexpr double kAMoment = 0.3;  // a holder that lets go while the read waits
constexpr double kOnAndOn = 60;   // one that does not (the test lets go)

const char kSettings[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
    "\t<key>Old</key>\n\t<string>old</string>\n\t<key>Bytes</key>\n\t<data>AQID</data>\n"
    "</dict>\n</plist>\n";

struct BusyCase {
  const char* name;
  double held_for;
  bool read;  // whether the read gets the bytes
};

void PrintTo(const BusyCase& c, std::ostream* out) { *out << c.name; }

const BusyCase kBusyCases[] = {
    {"LetGoInAMoment", kAMoment, true},
    {"HeldOnAndOn", kOnAndOn, false},
};

// Each test a run of its own, which has waited for no busy file yet.
class BusyRunTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    platform::ForgetBusyFileWaitsForTest();
  }
};

class BusyFileTest : public BusyRunTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyFileTest, AReadWaitsAMomentAndReportsAFileStillBusy) {
  const BusyCase& c = GetParam();
  const std::string file = root_ + "/Info.plist";
  WriteText(file, kSettings);
  FileLease lease(file, c.held_for);
  ASSERT_TRUE(lease.held());

  alarm(10);  // a holder that never lets go does not hold the reader
  platform::Error error;
  const auto bytes =
      platform::DataWithContentsOfURL(platform::FileURLWithPath(file, false), &error);
  alarm(0);
  if (c.read) {
    ASSERT_TRUE(bytes) << error.description;
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), kSettings);
  } else {
    EXPECT_FALSE(bytes);
    EXPECT_EQ(error.domain, platform::kCocoaErrorDomain);
    EXPECT_EQ(error.code, platform::kFileReadUnknownError);
    EXPECT_EQ(error.posix_errno, EWOULDBLOCK);
  }
}

// The settings file busy: its keys are read once the holder lets go, and a change keeps them in
// the live file; while it stays busy, the change is not made and the file is not moved aside.
TEST_P(BusyFileTest, BusySettingsAreNeitherMovedAsideNorChangedBlindly) {
  const BusyCase& c = GetParam();
  const std::string file = platform::SettingsFilePathForTest();
  WriteText(file, kSettings);
  FileLease lease(file, c.held_for);
  ASSERT_TRUE(lease.held());

  alarm(10);
  EXPECT_EQ(platform::SettingsDataForKey("Bytes").has_value(), c.read);
  platform::SettingsSetData("New", platform::Bytes{7});
  alarm(0);
  lease.End();

  EXPECT_EQ(SortedListing(std::filesystem::path(file).parent_path()),
            std::vector<std::string>{std::filesystem::path(file).filename().string()})
      << "the settings were moved aside";
  const auto stored = ReadBytes(file);
  ASSERT_TRUE(stored);
  const auto settings = platform::ParsePropertyList(*stored);
  ASSERT_TRUE(settings);
  EXPECT_NE(platform::FindPlistValue(*settings, "Old"), nullptr);
  EXPECT_EQ(platform::SettingsDataForKey("Bytes"), (platform::Bytes{1, 2, 3}));
  if (c.read) {
    EXPECT_EQ(platform::SettingsDataForKey("New"), platform::Bytes{7});
  } else {
    EXPECT_EQ(std::string(stored->begin(), stored->end()), kSettings);
  }
}

INSTANTIATE_TEST_SUITE_P(, BusyFileTest, ::testing::ValuesIn(kBusyCases), CaseName<BusyCase>);

// Files that stay busy, each read a few times in one run: a file is waited for once per run, and
// the run's waiting stays bounded however many busy files it meets (a second for each, three in
// all).
struct ManyBusyCase {
  const char* name;
  int files;
  int reads;         // of each file
  double waited_at;  // most, in seconds, with room for a slow machine
};

void PrintTo(const ManyBusyCase& c, std::ostream* out) { *out << c.name; }

const ManyBusyCase kManyBusyCases[] = {
    {"OneFileReadFourTimes", 1, 4, 2.0},  // as the settings are before the first window
    {"ThreeFilesReadTwice", 3, 2, 4.0},   // Info.plists of three other applications
    {"FiveFiles", 5, 1, 4.0},
};

class ManyBusyFilesTest : public BusyRunTest, public ::testing::WithParamInterface<ManyBusyCase> {};

TEST_P(ManyBusyFilesTest, AreWaitedForOncePerRunAndBoundedInAll) {
  const ManyBusyCase& c = GetParam();
  std::vector<std::unique_ptr<FileLease>> leases;
  for (int i = 0; i < c.files; ++i) {
    WriteText(root_ + "/" + std::to_string(i), kSettings);
    leases.push_back(std::make_unique<FileLease>(root_ + "/" + std::to_string(i), kOnAndOn));
    ASSERT_TRUE(leases.back()->held());
  }
  const auto start = std::chrono::steady_clock::now();
  for (int read = 0; read < c.reads; ++read) {
    for (int i = 0; i < c.files; ++i) {
      EXPECT_FALSE(platform::DataWithContentsOfURL(
          platform::FileURLWithPath(root_ + "/" + std::to_string(i), false), nullptr));
    }
  }
  const std::chrono::duration<double> waited = std::chrono::steady_clock::now() - start;
  EXPECT_LT(waited.count(), c.waited_at);
}

INSTANTIATE_TEST_SUITE_P(, ManyBusyFilesTest, ::testing::ValuesIn(kManyBusyCases),
                         CaseName<ManyBusyCase>);

}  // namespace
