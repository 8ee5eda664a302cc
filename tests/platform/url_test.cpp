#include "platform/url.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "platform/data.h"
#include "platform/file_manager.h"
#include "support/sandbox.h"

namespace {

using platform::FileURL;
using platform::FileURLWithPath;

class URLTest : public SandboxTest {};

TEST_F(URLTest, StandardizingAPath) {
  const struct {
    std::string path;
    std::string expected;  // "$HOME" stands for the sandbox home
  } cases[] = {
      {"~", "$HOME"},
      {"~/", "$HOME"},
      {"~/Library/Preferences", "$HOME/Library/Preferences"},
      {"~/a/../b", "$HOME/b"},
      {"~other/x", "~other/x"},
      {"a~/x", "a~/x"},
      {"/a/./b/.", "/a/b"},
      {"/a//b///c", "/a/b/c"},
      {"/a/b/", "/a/b"},
      {"/a/b//", "/a/b"},
      {"/a/b/..", "/a"},
      {"/a/b/../../c", "/c"},
      {"/a/b/c/../../d/./e/..", "/a/d"},
      {"/..", "/"},
      {"/../a", "/a"},
      {"/", "/"},
      {"//", "/"},
      {"/.", "/"},
      {"a/b", "a/b"},
      {"a/./b/", "a/b"},
      {"./a", "a"},
      {"a/b/../c", "a/c"},
      {"../a", "../a"},
      {"a/../../b", "../b"},
      {"/a/.hidden/..x/...", "/a/.hidden/..x/..."},
  };
  for (const auto& c : cases) {
    std::string expected = c.expected;
    if (expected.rfind("$HOME", 0) == 0) expected.replace(0, 5, home_);
    EXPECT_EQ(platform::StringByStandardizingPath(c.path), expected) << "path: " << c.path;
  }
}

TEST_F(URLTest, StandardizingDoesNotTouchTheDisk) {
  // A link is not resolved: ".." takes away the link's name, not a part of where it leads.
  MakeFolder(root_ + "/deep/inside");
  MakeLink(root_ + "/link", root_ + "/deep/inside");
  EXPECT_EQ(platform::StringByStandardizingPath(root_ + "/link/.."), root_);
  EXPECT_EQ(platform::StringByStandardizingPath(root_ + "/missing/./x/"), root_ + "/missing/x");
}

TEST_F(URLTest, StandardizingFollowsHomeAsItIsNow) {
  setenv("HOME", (root_ + "/other/").c_str(), 1);
  EXPECT_EQ(platform::StringByStandardizingPath("~/x"), root_ + "/other/x");
}

TEST_F(URLTest, FileURLWithPath) {
  const FileURL folder = FileURLWithPath("/a/b/", true);
  EXPECT_EQ(folder.path, "/a/b");
  EXPECT_TRUE(folder.is_directory);
  EXPECT_FALSE(folder.scope);
  EXPECT_EQ(FileURLWithPath("/", true).path, "/");
  EXPECT_FALSE(FileURLWithPath("/a/b", false).is_directory);

  char cwd[PATH_MAX];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(FileURLWithPath("x/y", false).path, std::string(cwd) + "/x/y");
}

TEST_F(URLTest, AppendingPathComponents) {
  const struct {
    std::string base;
    std::string component;
    bool is_directory;
    std::string path;
  } cases[] = {
      {"/a", "b", false, "/a/b"},
      {"/a", "b", true, "/a/b"},
      {"/a", "b/c/d.xml", false, "/a/b/c/d.xml"},
      {"/a", "Library/Preferences", true, "/a/Library/Preferences"},
      {"/a", "b/", true, "/a/b"},
      // A leading slash joins as one: NSURL on macOS 12 to 14 would make "/a//b".
      {"/a", "/b", false, "/a/b"},
      {"/a", "//b/c", true, "/a/b/c"},
      {"/a", "/", true, "/a"},
      {"/", "/b", false, "/b"},
      {"/", "b", false, "/b"},
      {"/", "b/c", true, "/b/c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base + " + " + c.component);
    const FileURL url = platform::URLByAppendingPathComponent(FileURLWithPath(c.base, true),
                                                              c.component, c.is_directory);
    EXPECT_EQ(url.path, c.path);
    EXPECT_EQ(platform::URLPath(url), c.path);
    EXPECT_EQ(url.is_directory, c.is_directory);
  }
  const FileURL plain = platform::URLByAppendingPathComponent(FileURLWithPath("/a", true), "b");
  EXPECT_EQ(plain.path, "/a/b");
  EXPECT_FALSE(plain.is_directory);
}

TEST_F(URLTest, DeletingTheLastPathComponent) {
  const struct {
    std::string path;
    bool is_directory;
    std::string parent;
  } cases[] = {
      {"/a/b/c.xml", false, "/a/b"},
      {"/a/b", true, "/a"},
      {"/a/b/", true, "/a"},
      {"/a", false, "/"},
  };
  for (const auto& c : cases) {
    const FileURL parent =
        platform::URLByDeletingLastPathComponent(FileURLWithPath(c.path, c.is_directory));
    EXPECT_EQ(parent.path, c.parent) << c.path;
    EXPECT_TRUE(parent.is_directory) << c.path;
  }
}

TEST_F(URLTest, ResolvingSymlinksResolvesEveryLinkWhenThePathExists) {
  // root/entry -> real1 (absolute); real1/hop -> ../real2 (relative); real2/last -> final
  // (relative, to a link that leads to a folder).
  MakeFolder(root_ + "/real1");
  MakeFolder(root_ + "/real2/target");
  WriteText(root_ + "/real2/target/file.xml", "x");
  MakeLink(root_ + "/entry", root_ + "/real1");
  MakeLink(root_ + "/real1/hop", "../real2");
  MakeLink(root_ + "/real2/final", "target");
  MakeLink(root_ + "/real2/last", "final");

  const struct {
    std::string path;
    bool is_directory;
    std::string resolved;
  } cases[] = {
      {root_ + "/entry", true, root_ + "/real1"},
      {root_ + "/entry/hop/last", true, root_ + "/real2/target"},
      {root_ + "/entry/hop/last/file.xml", false, root_ + "/real2/target/file.xml"},
      {root_ + "/entry/../real2/./last/", true, root_ + "/real2/target"},
      {root_ + "/real2/target", true, root_ + "/real2/target"},
  };
  for (const auto& c : cases) {
    const FileURL resolved =
        platform::URLByResolvingSymlinksInPath(FileURLWithPath(c.path, c.is_directory));
    EXPECT_EQ(resolved.path, c.resolved) << c.path;
    EXPECT_EQ(resolved.is_directory, c.is_directory) << c.path;
  }
}

// Paths that name no file, and paths that are bytes rather than text: every operation works on
// exactly the path it is given or fails with an error, and none falls back on the current folder.
class PathBytesTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    char saved[PATH_MAX];
    ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
    saved_cwd_ = saved;
    cwd_ = root_ + "/cwd";
    MakeFolder(cwd_);
    ASSERT_EQ(chdir(cwd_.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(SortedListing(cwd_), std::vector<std::string>{}) << "the current folder was used";
    EXPECT_EQ(chdir(saved_cwd_.c_str()), 0);
    SandboxTest::TearDown();
  }

  std::string saved_cwd_;
  std::string cwd_;
};

// An operation's error: in NSCocoaErrorDomain, with `code` and a description.
void ExpectFileError(const platform::Error& error, long code, const std::string& operation) {
  EXPECT_EQ(error.domain, platform::kCocoaErrorDomain) << operation;
  EXPECT_EQ(error.code, code) << operation;
  EXPECT_FALSE(error.description.empty()) << operation;
}

// Every operation on `path` fails: reading and examining with 258, the rest with 514.
void ExpectEveryOperationFails(const std::string& path, const std::string& elsewhere) {
  const FileURL file = FileURLWithPath(path, false);
  const FileURL folder = FileURLWithPath(path, true);
  platform::Error error;
  EXPECT_FALSE(platform::FileExistsAtPath(path));
  EXPECT_FALSE(platform::AttributesOfItemAtPath(path, &error));
  ExpectFileError(error, platform::kFileReadInvalidFileNameError, "attributes");
  error = {};
  EXPECT_FALSE(platform::DataWithContentsOfURL(file, &error));
  ExpectFileError(error, platform::kFileReadInvalidFileNameError, "read");
  error = {};
  EXPECT_FALSE(platform::WriteDataToURLAtomically(platform::Bytes{'x'}, file, &error));
  ExpectFileError(error, platform::kFileWriteInvalidFileNameError, "write");
  error = {};
  EXPECT_FALSE(platform::RemoveItemAtURL(file, &error));
  ExpectFileError(error, platform::kFileWriteInvalidFileNameError, "removal");
  error = {};
  EXPECT_FALSE(platform::CreateDirectoryAtURL(folder, true, &error));
  ExpectFileError(error, platform::kFileWriteInvalidFileNameError, "folder creation");
  EXPECT_FALSE(platform::RemoveSymbolicLinkAtURL(file));
  EXPECT_FALSE(platform::CreateSymbolicLinkAtURL(file, FileURLWithPath(elsewhere, true)));
  EXPECT_FALSE(
      platform::CreateSymbolicLinkAtURL(FileURLWithPath(elsewhere + "/link", false), folder));
  EXPECT_FALSE(Exists(elsewhere + "/link"));
  EXPECT_FALSE(
      platform::BookmarkDataWithOptions(folder, platform::kBookmarkCreationWithSecurityScope));
}

TEST_F(PathBytesTest, AnEmptyPathNamesNoFileAndStaysEmpty) {
  const FileURL empty = FileURLWithPath("", true);
  EXPECT_EQ(empty.path, "");
  EXPECT_EQ(platform::URLPath(empty), "");
  EXPECT_EQ(platform::URLByAppendingPathComponent(empty, "wef", true).path, "");
  EXPECT_EQ(platform::URLByAppendingPathComponent(empty, "manifest.xml").path, "");
  EXPECT_EQ(platform::URLByDeletingLastPathComponent(empty).path, "");
  EXPECT_EQ(platform::URLByResolvingSymlinksInPath(empty).path, "");
  ExpectEveryOperationFails("", root_);
}

TEST_F(PathBytesTest, APathWithANulByteNamesNoFileNotItsBeginning) {
  WriteText(root_ + "/x", "kept");
  ExpectEveryOperationFails(root_ + "/x" + std::string(1, '\0') + "y", root_);
  EXPECT_EQ(ReadText(root_ + "/x"), "kept");
  EXPECT_EQ(SortedListing(root_), (std::vector<std::string>{"cwd", "home", "tmp", "x"}));
}

// A name that is not UTF-8. Where the file system takes it (Linux), every operation works on
// exactly those bytes; where it does not (macOS's volumes keep names in UTF-8), each fails with an
// error, and nothing is made under another name.
TEST_F(PathBytesTest, APathThatIsNotUTF8IsItsBytes) {
  const std::string name = "caf\xE9-\xFF";
  MakeFolder(root_ + "/probe");
  const bool file_system_takes_it = mkdir((root_ + "/probe/" + name).c_str(), 0777) == 0;
  const std::string parent = root_ + "/bytes";
  MakeFolder(parent);
  const std::string folder = parent + "/" + name;
  const std::string file = folder + "/" + name + ".xml";
  const FileURL folder_url = FileURLWithPath(folder, true);
  EXPECT_TRUE(folder_url.path == folder || folder_url.path.empty()) << folder_url.path;
  const FileURL file_url = platform::URLByAppendingPathComponent(folder_url, name + ".xml");
  const platform::Bytes bytes{'<', 'r', '/', '>'};

  platform::Error error;
  const bool created = platform::CreateDirectoryAtURL(folder_url, true, &error);
  EXPECT_EQ(created, file_system_takes_it) << error.description;
  if (!file_system_takes_it) {
    EXPECT_FALSE(error.domain.empty());
    EXPECT_NE(error.code, 0);
    EXPECT_FALSE(platform::WriteDataToURLAtomically(bytes, file_url, &error));
    EXPECT_FALSE(platform::DataWithContentsOfURL(file_url, nullptr));
    EXPECT_EQ(SortedListing(parent), std::vector<std::string>{});
    return;
  }
  EXPECT_EQ(folder_url.path, folder);
  EXPECT_EQ(file_url.path, file);
  EXPECT_EQ(SortedListing(parent), std::vector<std::string>{name});
  EXPECT_TRUE(platform::FileExistsAtPath(folder));
  EXPECT_TRUE(platform::AttributesOfItemAtPath(folder, &error)) << error.description;
  ASSERT_TRUE(platform::WriteDataToURLAtomically(bytes, file_url, &error)) << error.description;
  EXPECT_EQ(ReadBytes(file), bytes);
  EXPECT_EQ(platform::DataWithContentsOfURL(file_url, &error), bytes) << error.description;
  const auto bookmark =
      platform::BookmarkDataWithOptions(folder_url, platform::kBookmarkCreationWithSecurityScope);
  ASSERT_TRUE(bookmark);
  EXPECT_EQ(platform::URLByResolvingBookmarkData(*bookmark, 0, nullptr)->path, folder);
  EXPECT_TRUE(platform::RemoveItemAtURL(folder_url, &error)) << error.description;
  EXPECT_EQ(SortedListing(parent), std::vector<std::string>{});
}

}  // namespace
