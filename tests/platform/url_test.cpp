#include "platform/url.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>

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
      {"/a", "/b", false, "/a/b"},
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

}  // namespace
