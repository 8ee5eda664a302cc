// The Linux layer's own bookmark format: versioned and sealed by a checksum, so that any byte
// changed, added or doubled is refused, and only this version is resolved. Foundation's bookmark
// data has no checksum, and many such changes still resolve there: these rows hold for this
// format alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../bookmark_fixture.h"
#include "platform/url.h"
#include "support/case_name.h"

namespace {

using Bytes = BookmarkBytes;

TEST_F(BookmarkTest, AnyByteChangedAddedOrDoubledIsRefused) {
  const Bytes good = Bookmark(folder_);
  ASSERT_GT(good.size(), 8u);
  std::vector<BookmarkCorruption> cases = {
      {"twice over",
       [&] {
         Bytes twice = good;
         twice.insert(twice.end(), good.begin(), good.end());
         return twice;
       }()},
      {"one byte more",
       [&] {
         Bytes longer = good;
         longer.push_back(0);
         return longer;
       }()},
  };
  for (std::size_t at = 0; at < good.size(); ++at) {
    for (const std::uint8_t flip : {0x01, 0x80, 0xFF}) {
      Bytes flipped = good;
      flipped[at] ^= flip;
      cases.push_back({"byte " + std::to_string(at) + " ^ " + std::to_string(flip), flipped});
    }
  }
  // A later version of the format: every byte a small step up in turn, the one that carries the
  // version among them.
  for (std::size_t at = 0; at < good.size(); ++at) {
    Bytes later = good;
    ++later[at];
    cases.push_back({"byte " + std::to_string(at) + " + 1", later});
  }
  ExpectNoneResolves(cases, good);
}

// A bookmark in the layout of another format version, with a checksum that matches it: only this
// version's bookmarks are resolved.
struct VersionCase {
  const char* name;
  std::uint8_t version;
  bool resolves;
};

void PrintTo(const VersionCase& c, std::ostream* out) { *out << c.name; }

const VersionCase kVersionCases[] = {
    {"ThisVersion", 1, true},
    {"VersionZero", 0, false},
    {"TheNextVersion", 2, false},
    {"TheLastVersion", 255, false},
};

// The FNV-1a checksum of everything before the last 8 bytes, written into them little-endian.
void Reseal(Bytes& data) {
  const std::size_t checked = data.size() - 8;
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (std::size_t i = 0; i < checked; ++i) {
    hash ^= data[i];
    hash *= 0x100000001b3ULL;
  }
  for (std::size_t i = 0; i < 8; ++i)
    data[checked + i] = static_cast<std::uint8_t>(hash >> (8 * i));
}

class BookmarkVersionTest : public BookmarkTest,
                            public ::testing::WithParamInterface<VersionCase> {};

TEST_P(BookmarkVersionTest, OnlyThisVersionIsResolvedEvenWithAGoodChecksum) {
  const VersionCase& c = GetParam();
  Bytes data = Bookmark(folder_);
  ASSERT_GT(data.size(), 8u + 5u);
  ASSERT_EQ(data[4], 1) << "the version byte is not where it is expected";
  data[4] = c.version;
  Reseal(data);
  bool stale = true;
  const auto url = platform::URLByResolvingBookmarkData(data, kScopedResolution, &stale);
  if (c.resolves) {
    ASSERT_TRUE(url);
    EXPECT_EQ(url->path, folder_);
    EXPECT_FALSE(stale);
    EXPECT_TRUE(platform::StartAccessingSecurityScopedResource(*url));
    platform::StopAccessingSecurityScopedResource(*url);
  } else {
    EXPECT_FALSE(url) << (url ? url->path : "");
  }
}

INSTANTIATE_TEST_SUITE_P(, BookmarkVersionTest, ::testing::ValuesIn(kVersionCases),
                         CaseName<VersionCase>);

}  // namespace
