// The sweep of links that earlier runs left in the temporary folder: what a killed run leaves goes,
// and each thing that differs from it in one respect alone stays.
#include <gtest/gtest.h>

#include "platform/file_manager.h"
#include "support/case_name.h"
#include "support/process.h"
#include "support/sandbox.h"

namespace {

enum class Kind { kLink, kFile, kFolder, kAnotherUsersLink };

struct OldLinkCase {
  const char* name;
  const char* entry;  // its name in the folder swept for "Prefix-"
  Kind kind;
  int age_seconds;
  bool removed;
};

void PrintTo(const OldLinkCase& c, std::ostream* out) { *out << c.name; }

constexpr int kDay = 24 * 60 * 60;
// What a run names its link: the prefix and a version-4 UUID.
constexpr char kLeftName[] = "Prefix-0F8FAD5B-D9CB-469F-A165-70867728950E";

const OldLinkCase kOldLinkCases[] = {
    {"LeftByAKilledRun", kLeftName, Kind::kLink, 2 * kDay, true},
    {"LeftByAKilledRunOtherVariant", "Prefix-7C9E6679-7425-40DE-944B-E07FC1F90AE7", Kind::kLink,
     2 * kDay, true},
    // A run that may still be at work.
    {"Young", kLeftName, Kind::kLink, kDay - 60, false},
    // Not a name a run makes.
    {"AnotherPrefixOfTheSameLength", "Prefiz-0F8FAD5B-D9CB-469F-A165-70867728950E", Kind::kLink,
     2 * kDay, false},
    {"LowerCase", "Prefix-0f8fad5b-d9cb-469f-a165-70867728950e", Kind::kLink, 2 * kDay, false},
    {"NotVersion4", "Prefix-0F8FAD5B-D9CB-169F-A165-70867728950E", Kind::kLink, 2 * kDay, false},
    {"NotTheVariant", "Prefix-0F8FAD5B-D9CB-469F-C165-70867728950E", Kind::kLink, 2 * kDay, false},
    {"DashesElsewhere", "Prefix-0F8FAD5BD-9CB-469F-A165-70867728950E", Kind::kLink, 2 * kDay,
     false},
    {"SomethingAfterTheUUID", "Prefix-0F8FAD5B-D9CB-469F-A165-70867728950E.old", Kind::kLink,
     2 * kDay, false},
    {"NoUUID", "Prefix-", Kind::kLink, 2 * kDay, false},
    // Not a link of this user.
    {"AFile", kLeftName, Kind::kFile, 2 * kDay, false},
    {"AFolder", kLeftName, Kind::kFolder, 2 * kDay, false},
    {"AnotherUsersLink", kLeftName, Kind::kAnotherUsersLink, 2 * kDay, false},
};

class OldLinkTest : public SandboxTest, public ::testing::WithParamInterface<OldLinkCase> {};

TEST_P(OldLinkTest, OnlyALinkAKilledRunLeftGoes) {
  const OldLinkCase& c = GetParam();
  const std::string folder = tmp_;
  const std::string target = root_ + "/Documents";
  const std::string entry = folder + "/" + c.entry;
  WriteText(target + "/kept.txt", "kept");
  switch (c.kind) {
    case Kind::kLink:
      MakeLink(entry, target);
      break;
    case Kind::kFile:
      WriteText(entry, "kept");
      break;
    case Kind::kFolder:
      WriteText(entry + "/kept.txt", "kept");
      break;
    case Kind::kAnotherUsersLink:
      MakeLink(entry, target);
      if (!GiveToAnotherUser(entry)) GTEST_SKIP() << "only root can give a link to another user";
      break;
  }
  Age(entry, c.age_seconds);

  platform::RemoveOldSymbolicLinksNamedWithUUID(platform::FileURLWithPath(folder, true), "Prefix-",
                                                kDay);
  EXPECT_EQ(Exists(entry), !c.removed);
  EXPECT_EQ(ReadText(target + "/kept.txt"), "kept");
  EXPECT_EQ(SortedListing(target).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(, OldLinkTest, ::testing::ValuesIn(kOldLinkCases), CaseName<OldLinkCase>);

}  // namespace
