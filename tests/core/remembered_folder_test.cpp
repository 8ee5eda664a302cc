#include "core/remembered_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "core/word_folder.h"
#include "platform/settings.h"
#include "support/case_name.h"
#include "support/sandbox.h"
#include "support/security_scope_probe.h"
#include "support/settings_file.h"

namespace {

class RememberedFolderTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    MakeFolder(WordDocumentsPath());
  }

  static std::optional<platform::Bytes> Stored() {
    return platform::SettingsDataForKey(kFolderBookmark);
  }
  static std::optional<platform::Bytes> SettingsFileBytes() { return SettingsSnapshot(); }
  // Where no security-scoped bookmark can be made (macOS 26, outside the App Sandbox), nothing is
  // remembered: a case that needs a remembered folder is passed over there.
  static bool BookmarksCanBeMade() {
    return ScopedBookmarksCanBeMade("a case that needs a remembered folder");
  }

 public:
  void Remember(const std::string& path) {
    RememberFolderAccess(platform::FileURLWithPath(path, true));
  }
  // Puts another folder at Word's Documents path, so that a bookmark of it goes stale.
  void ReplaceWordDocuments() {
    ASSERT_EQ(rename(WordDocumentsPath().c_str(), (root_ + "/old-documents").c_str()), 0);
    MakeFolder(WordDocumentsPath());
  }
};

TEST_F(RememberedFolderTest, NothingStoredGivesNothingAndWritesNothing) {
  EXPECT_FALSE(RememberedFolder());
  EXPECT_FALSE(SettingsSnapshot());
}

TEST_F(RememberedFolderTest, AFreshBookmarkIsReturnedWithoutRewritingTheSettings) {
  if (!BookmarksCanBeMade()) GTEST_SKIP();
  RememberFolderAccess(WordDocumentsURL());
  const auto before = SettingsFileBytes();
  ASSERT_TRUE(before);

  const auto folder = RememberedFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->path, WordDocumentsPath());
  EXPECT_EQ(SettingsFileBytes(), before);
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
  // The folder carries its scope: a caller can start access on it.
  const bool started = platform::StartAccessingSecurityScopedResource(*folder);
  if (SecurityScopesStart("access started on the remembered folder")) {
    EXPECT_TRUE(started);
  }
  if (started) platform::StopAccessingSecurityScopedResource(*folder);
}

TEST_F(RememberedFolderTest, AStaleBookmarkOfWordDocumentsIsReplaced) {
  if (!BookmarksCanBeMade()) GTEST_SKIP();
  RememberFolderAccess(WordDocumentsURL());
  const auto stale = Stored();
  ReplaceWordDocuments();
  platform::BookmarksMadeForTest().clear();

  const auto folder = RememberedFolder();
  ASSERT_TRUE(folder);
  // The fresh bookmark is made while access to the resolved folder is held.
  ASSERT_EQ(platform::BookmarksMadeForTest().size(), 1u);
  if (SecurityScopesStart("a bookmark made while access is held")) {
    EXPECT_TRUE(platform::BookmarksMadeForTest().front().access_active);
  }
  EXPECT_EQ(folder->path, WordDocumentsPath());
  ASSERT_TRUE(Stored());
  EXPECT_NE(Stored(), stale);
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
  // The new bookmark is fresh: resolving again rewrites nothing.
  const auto before = SettingsFileBytes();
  EXPECT_TRUE(RememberedFolder());
  EXPECT_EQ(SettingsFileBytes(), before);
}

// A stored bookmark that no longer leads to Word's Documents folder.
struct ForgottenBookmarkCase {
  const char* name;
  void (*arrange)(RememberedFolderTest&);
  // The case stores a bookmark that RememberFolderAccess made, rather than bytes of its own.
  bool makes_bookmark = true;
};

void PrintTo(const ForgottenBookmarkCase& c, std::ostream* out) { *out << c.name; }

const ForgottenBookmarkCase kForgottenBookmarkCases[] = {
    {"AnotherFolder",
     [](RememberedFolderTest& t) {
       MakeFolder(t.home_ + "/Other");
       t.Remember(t.home_ + "/Other");
     }},
    {"AnotherFolderStale",
     [](RememberedFolderTest& t) {
       MakeFolder(t.home_ + "/Other");
       t.Remember(t.home_ + "/Other");
       rename((t.home_ + "/Other").c_str(), (t.home_ + "/Moved").c_str());
       MakeFolder(t.home_ + "/Other");
     }},
    {"WefInsideWordsFolder",
     [](RememberedFolderTest& t) {
       MakeFolder(t.WordDocumentsPath() + "/wef");
       t.Remember(t.WordDocumentsPath() + "/wef");
     }},
    {"FolderGone",
     [](RememberedFolderTest& t) {
       RememberFolderAccess(WordDocumentsURL());
       rename(t.WordDocumentsPath().c_str(), (t.root_ + "/gone").c_str());
     }},
    {"GarbageBytes",
     [](RememberedFolderTest&) {
       platform::SettingsSetData(kFolderBookmark, platform::Bytes{1, 2, 3, 4});
     },
     false},
    {"EmptyData", [](RememberedFolderTest&) { platform::SettingsSetData(kFolderBookmark, {}); },
     false},
};

class ForgottenBookmarkTest : public RememberedFolderTest,
                              public ::testing::WithParamInterface<ForgottenBookmarkCase> {};

TEST_P(ForgottenBookmarkTest, BookmarksThatNoLongerLeadToWordDocumentsAreForgotten) {
  if (GetParam().makes_bookmark && !BookmarksCanBeMade()) GTEST_SKIP();
  GetParam().arrange(*this);
  StoreString("Other", "kept");
  ASSERT_TRUE(Stored());

  EXPECT_FALSE(RememberedFolder());
  EXPECT_FALSE(Stored());
  EXPECT_EQ(StoredString("Other"), "kept");
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
}

INSTANTIATE_TEST_SUITE_P(, ForgottenBookmarkTest, ::testing::ValuesIn(kForgottenBookmarkCases),
                         CaseName<ForgottenBookmarkCase>);

TEST_F(RememberedFolderTest, ABookmarkThroughALinkToWordDocumentsIsAccepted) {
  if (!BookmarksCanBeMade()) GTEST_SKIP();
  const std::string link = tmp_ + "/Veloquin-Word-LINK";
  MakeLink(link, WordDocumentsPath());
  Remember(link);
  const auto folder = RememberedFolder();
  ASSERT_TRUE(folder);
  EXPECT_TRUE(IsWordDocuments(folder));
  EXPECT_TRUE(Stored());
}

// The folder the user confirmed through the folder shortcut, which is gone once the program ends:
// what is remembered is Word's Documents folder itself.
TEST_F(RememberedFolderTest, AFolderRememberedThroughALinkIsTheRealFolder) {
  if (!BookmarksCanBeMade()) GTEST_SKIP();
  const std::string link = tmp_ + "/Veloquin-Word-LINK";
  MakeLink(link, WordDocumentsPath());
  RememberFolderAccess(
      platform::WithNewSecurityScopeForTest(platform::FileURLWithPath(link, true)));
  ASSERT_EQ(::unlink(link.c_str()), 0);

  const auto folder = RememberedFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->path, WordDocumentsPath());
  EXPECT_TRUE(Stored());
  // It carries the scope the confirmed folder carried.
  const bool started = platform::StartAccessingSecurityScopedResource(*folder);
  if (SecurityScopesStart("access started on a folder remembered through a link")) {
    EXPECT_TRUE(started);
  }
  if (started) platform::StopAccessingSecurityScopedResource(*folder);
}

TEST_F(RememberedFolderTest, AValueThatIsNotDataIsLeftAlone) {
  StoreString(kFolderBookmark, "not a bookmark");
  EXPECT_FALSE(RememberedFolder());
  EXPECT_EQ(StoredString(kFolderBookmark), "not a bookmark");
}

TEST_F(RememberedFolderTest, RememberingReplacesAnEarlierBookmark) {
  if (!BookmarksCanBeMade()) GTEST_SKIP();
  MakeFolder(home_ + "/Other");
  Remember(home_ + "/Other");
  const auto first = Stored();
  RememberFolderAccess(WordDocumentsURL());
  ASSERT_TRUE(Stored());
  EXPECT_NE(Stored(), first);
  const auto folder = RememberedFolder();
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->path, WordDocumentsPath());
}

TEST_F(RememberedFolderTest, AFolderOfWhichNoBookmarkCanBeMadeLeavesTheEarlierOne) {
  if (!BookmarksCanBeMade()) GTEST_SKIP();
  RememberFolderAccess(WordDocumentsURL());
  const auto earlier = Stored();
  Remember(home_ + "/does-not-exist");
  EXPECT_EQ(Stored(), earlier);
}

}  // namespace
