#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>

#include "bookmark_fixture.h"
#include "platform/url.h"
#include "support/security_scope_probe.h"

namespace {

using platform::FileURL;
using platform::FileURLWithPath;
using Bytes = BookmarkBytes;

TEST_F(BookmarkTest, AFolderRoundTrips) {
  bool stale = true;
  const auto url =
      platform::URLByResolvingBookmarkData(Bookmark(folder_), kScopedResolution, &stale);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path, folder_);
  EXPECT_TRUE(url->is_directory);
  EXPECT_FALSE(stale);
  // The staleness slot is optional.
  EXPECT_TRUE(platform::URLByResolvingBookmarkData(Bookmark(folder_), kScopedResolution, nullptr));
  // A bookmark of a folder given with a trailing slash, or as a file URL, is the same folder.
  EXPECT_EQ(platform::URLByResolvingBookmarkData(Bookmark(folder_ + "/"), 0, nullptr)->path,
            folder_);
  const auto as_file = platform::BookmarkDataWithOptions(FileURLWithPath(folder_, false), 0);
  ASSERT_TRUE(as_file);
  EXPECT_TRUE(platform::URLByResolvingBookmarkData(*as_file, 0, nullptr)->is_directory);
}

TEST_F(BookmarkTest, NothingToBookmark) {
  EXPECT_FALSE(platform::BookmarkDataWithOptions(FileURLWithPath(home_ + "/missing", true),
                                                 kScopedCreation));
  MakeLink(home_ + "/dangling", home_ + "/nowhere");
  EXPECT_FALSE(platform::BookmarkDataWithOptions(FileURLWithPath(home_ + "/dangling", true),
                                                 kScopedCreation));
}

TEST_F(BookmarkTest, TheURLCarriesAScopeOnlyWhenMadeAndResolvedWithOne) {
  const struct {
    unsigned long creation;
    unsigned long resolution;
    bool scoped;
  } cases[] = {
      {kScopedCreation, kScopedResolution, true},
      // As the remembered folder is resolved: without mounting a volume, too.
      {kScopedCreation, kScopedResolution | platform::kBookmarkResolutionWithoutMounting, true},
      {kScopedCreation, platform::kBookmarkResolutionWithSecurityScope, true},
      {kScopedCreation, platform::kBookmarkResolutionWithoutUI, false},
      {kScopedCreation, 0, false},
      {0, kScopedResolution, false},
      {0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << std::hex << "creation 0x" << c.creation << ", resolution 0x" << c.resolution);
    if (c.creation == kScopedCreation &&
        !ScopedBookmarksCanBeMade("a row that resolves a scoped bookmark")) {
      continue;
    }
    const auto url =
        platform::URLByResolvingBookmarkData(Bookmark(folder_, c.creation), c.resolution, nullptr);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path, folder_);
    const bool started = platform::StartAccessingSecurityScopedResource(*url);
    if (!c.scoped) {
      EXPECT_FALSE(started);
    } else if (SecurityScopesStart("access started on a URL resolved with its scope")) {
      EXPECT_TRUE(started);
    }
    EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), started ? 1 : 0);
    if (started) platform::StopAccessingSecurityScopedResource(*url);
    EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
  }
}

TEST_F(BookmarkTest, AccessIsCountedUntilStopped) {
  const auto url =
      platform::URLByResolvingBookmarkData(Bookmark(folder_), kScopedResolution, nullptr);
  ASSERT_TRUE(url);
  const FileURL plain = FileURLWithPath(folder_, true);
  EXPECT_FALSE(platform::StartAccessingSecurityScopedResource(plain));
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);

  if (!SecurityScopesStart("access counted from its start to its stop")) return;
  EXPECT_TRUE(platform::StartAccessingSecurityScopedResource(*url));
  EXPECT_TRUE(platform::StartAccessingSecurityScopedResource(*url));
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 2);
  // Stopping a plain URL ends nothing.
  platform::StopAccessingSecurityScopedResource(plain);
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 2);
  platform::StopAccessingSecurityScopedResource(*url);
  platform::StopAccessingSecurityScopedResource(*url);
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
  // One stop too many does not go below zero, nor eat a later start of another URL.
  platform::StopAccessingSecurityScopedResource(*url);
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
  const auto other =
      platform::URLByResolvingBookmarkData(Bookmark(folder_), kScopedResolution, nullptr);
  ASSERT_TRUE(other);
  EXPECT_TRUE(platform::StartAccessingSecurityScopedResource(*other));
  platform::StopAccessingSecurityScopedResource(*url);
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 1);
  platform::StopAccessingSecurityScopedResource(*other);
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
}

TEST_F(BookmarkTest, URLsMadeFromAScopedURLKeepItsScope) {
  MakeFolder(folder_ + "/wef");
  MakeLink(home_ + "/link", folder_);
  const auto scoped =
      platform::URLByResolvingBookmarkData(Bookmark(folder_), kScopedResolution, nullptr);
  ASSERT_TRUE(scoped);
  const FileURL derived[] = {
      platform::URLByAppendingPathComponent(*scoped, "wef", true),
      platform::URLByAppendingPathComponent(*scoped, "wef/manifest.xml"),
      platform::URLByDeletingLastPathComponent(*scoped),
      platform::URLByResolvingSymlinksInPath(*scoped),
  };
  for (const FileURL& url : derived) {
    SCOPED_TRACE(url.path);
    const bool started = platform::StartAccessingSecurityScopedResource(url);
    if (SecurityScopesStart("access started on URLs made from a scoped one")) {
      EXPECT_TRUE(started);
    }
    EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), started ? 1 : 0);
    platform::StopAccessingSecurityScopedResource(url);
    EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
  }
  // Resolving links neither gives nor takes a scope.
  const FileURL through_link =
      platform::URLByResolvingSymlinksInPath(FileURLWithPath(home_ + "/link", true));
  EXPECT_EQ(through_link.path, folder_);
  EXPECT_FALSE(platform::StartAccessingSecurityScopedResource(through_link));
}

TEST_F(BookmarkTest, AnotherFolderAtThePathMakesTheBookmarkStale) {
  const Bytes data = Bookmark(folder_);
  // The old folder is kept aside, so that the new one cannot reuse its identity.
  MakeFolder(home_ + "/New");
  ASSERT_EQ(std::rename(folder_.c_str(), (home_ + "/Old").c_str()), 0);
  ASSERT_EQ(std::rename((home_ + "/New").c_str(), folder_.c_str()), 0);

  bool stale = false;
  const auto url = platform::URLByResolvingBookmarkData(data, kScopedResolution, &stale);
  ASSERT_TRUE(url);
  EXPECT_TRUE(stale);
  EXPECT_EQ(url->path, folder_);
  EXPECT_TRUE(url->is_directory);

  // A fresh bookmark of the new folder is not stale.
  stale = true;
  EXPECT_TRUE(platform::URLByResolvingBookmarkData(Bookmark(folder_), kScopedResolution, &stale));
  EXPECT_FALSE(stale);
}

TEST_F(BookmarkTest, AGoneFolderCannotBeResolved) {
  const Bytes data = Bookmark(folder_);
  ASSERT_EQ(::rmdir(folder_.c_str()), 0);
  bool stale = false;
  EXPECT_FALSE(platform::URLByResolvingBookmarkData(data, kScopedResolution, &stale));
  EXPECT_FALSE(platform::URLByResolvingBookmarkData(data, 0, nullptr));
}

// What any bookmark format refuses: nothing, bytes that are no bookmark, a path as text, and every
// truncation of a good bookmark.
TEST_F(BookmarkTest, MalformedDataCannotBeResolved) {
  const Bytes good = Bookmark(folder_);
  ASSERT_GT(good.size(), 8u);
  std::vector<BookmarkCorruption> cases = {
      {"empty", {}},
      {"garbage", {'g', 'a', 'r', 'b', 'a', 'g', 'e', 0, 1, 2, 3}},
      {"a path as text", Bytes(folder_.begin(), folder_.end())},
      {"one byte", {good[0]}},
  };
  for (std::size_t size = 1; size < good.size(); ++size) {
    cases.push_back(
        {"cut to " + std::to_string(size) + " bytes", Bytes(good.begin(), good.begin() + size)});
  }
  ExpectNoneResolves(cases, good);
}

TEST_F(BookmarkTest, ABookmarkThroughALinkRecordsWhereItLeads) {
  MakeFolder(home_ + "/Elsewhere");
  MakeLink(home_ + "/link", folder_);
  MakeLink(home_ + "/link-to-link", home_ + "/link");
  for (const std::string& path : {home_ + "/link", home_ + "/link-to-link", home_ + "/link/."}) {
    SCOPED_TRACE(path);
    const Bytes data = Bookmark(path);
    bool stale = true;
    const auto url = platform::URLByResolvingBookmarkData(data, kScopedResolution, &stale);
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path, folder_);
    EXPECT_FALSE(stale);
  }
  // Pointing the link elsewhere later does not move the bookmark.
  const Bytes data = Bookmark(home_ + "/link");
  ASSERT_EQ(::unlink((home_ + "/link").c_str()), 0);
  MakeLink(home_ + "/link", home_ + "/Elsewhere");
  const auto url = platform::URLByResolvingBookmarkData(data, kScopedResolution, nullptr);
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path, folder_);
}

}  // namespace
