// The fixture of the bookmark tests: a folder in the sandbox home to bookmark, and every started
// access stopped by the end of each test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/url.h"
#include "support/sandbox.h"
#include "support/security_scope_probe.h"

using BookmarkBytes = std::vector<std::uint8_t>;

inline constexpr unsigned long kScopedCreation = platform::kBookmarkCreationWithSecurityScope;
inline constexpr unsigned long kScopedResolution =
    platform::kBookmarkResolutionWithSecurityScope | platform::kBookmarkResolutionWithoutUI;

// The options of the bookmarks whose scope a test does not look at: a security scope, as the
// remembered folder's bookmark has, where one can be made here; else none, since a plain bookmark
// resolves, goes stale and refuses bad bytes as a scoped one does.
inline unsigned long CreationHere() {
  static const unsigned long options =
      ScopedBookmarksCanBeMade(
          "scoped bookmarks where the scope is not looked at (plain ones stand in)")
          ? kScopedCreation
          : 0;
  return options;
}

class BookmarkTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    folder_ = home_ + "/Documents";
    MakeFolder(folder_);
    EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
  }
  void TearDown() override {
    EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
    SandboxTest::TearDown();
  }

  BookmarkBytes Bookmark(const std::string& path, unsigned long options = CreationHere()) {
    auto data = platform::BookmarkDataWithOptions(platform::FileURLWithPath(path, true), options);
    EXPECT_TRUE(data) << path;
    return data.value_or(BookmarkBytes{});
  }

  std::string folder_;
};

// Bytes given for a bookmark, named for the test's output.
struct BookmarkCorruption {
  std::string name;
  BookmarkBytes data;
};

// None of `cases` resolves, while `good`, the bookmark they were made from, still does.
inline void ExpectNoneResolves(const std::vector<BookmarkCorruption>& cases,
                               const BookmarkBytes& good) {
  for (const BookmarkCorruption& c : cases) {
    bool stale = false;
    EXPECT_FALSE(platform::URLByResolvingBookmarkData(c.data, kScopedResolution, &stale)) << c.name;
  }
  EXPECT_TRUE(platform::URLByResolvingBookmarkData(good, kScopedResolution, nullptr));
}
