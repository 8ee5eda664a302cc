#include "platform/file_manager.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <climits>
#include <functional>

#include "expect_chinese.h"
#include "support/case_name.h"
#include "support/sandbox.h"

namespace {

using platform::Error;
using platform::FileURLWithPath;

class FileManagerTest : public SandboxTest {};

// Sets the environment variable `name` to `value`, or unsets it for nullptr.
void SetOrUnset(const char* name, const char* value) {
  if (value != nullptr) {
    setenv(name, value, 1);
  } else {
    unsetenv(name);
  }
}

std::string PasswordHome() {
  const struct passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "/";
}

TEST_F(FileManagerTest, RemovingALinkToAFolderRemovesOnlyTheLink) {
  WriteText(root_ + "/target/inside/file.xml", "kept");
  for (const bool as_folder : {false, true}) {
    SCOPED_TRACE(as_folder ? "URL marked as a folder" : "plain URL");
    MakeLink(root_ + "/link", root_ + "/target");
    Error error;
    EXPECT_TRUE(platform::RemoveItemAtURL(FileURLWithPath(root_ + "/link", as_folder), &error))
        << error.description;
    EXPECT_FALSE(Exists(root_ + "/link"));
    EXPECT_EQ(ReadText(root_ + "/target/inside/file.xml"), "kept");
  }
}

TEST_F(FileManagerTest, RemovingAFolderDoesNotFollowLinksOutOfIt) {
  WriteText(root_ + "/outside/folder/file.xml", "folder kept");
  WriteText(root_ + "/outside/file.xml", "file kept");
  WriteText(root_ + "/doomed/a/b/file.xml", "x");
  WriteText(root_ + "/doomed/.hidden", "x");
  MakeLink(root_ + "/doomed/to-folder", root_ + "/outside/folder");
  MakeLink(root_ + "/doomed/a/b/to-file", root_ + "/outside/file.xml");
  MakeLink(root_ + "/doomed/a/relative", "../../outside");
  MakeLink(root_ + "/doomed/dangling", root_ + "/nowhere");

  Error error;
  EXPECT_TRUE(platform::RemoveItemAtURL(FileURLWithPath(root_ + "/doomed", true), &error))
      << error.description;
  EXPECT_FALSE(Exists(root_ + "/doomed"));
  EXPECT_EQ(ReadText(root_ + "/outside/folder/file.xml"), "folder kept");
  EXPECT_EQ(ReadText(root_ + "/outside/file.xml"), "file kept");
}

TEST_F(FileManagerTest, RemovingAFileOrADanglingLink) {
  WriteText(root_ + "/file.xml", "x");
  MakeLink(root_ + "/dangling", root_ + "/nowhere");
  for (const char* name : {"file.xml", "dangling"}) {
    Error error;
    EXPECT_TRUE(platform::RemoveItemAtURL(FileURLWithPath(root_ + "/" + name, false), &error))
        << name << ": " << error.description;
    EXPECT_FALSE(Exists(root_ + "/" + name)) << name;
  }
}

TEST_F(FileManagerTest, RemovingNothingGivesCode4) {
  for (const std::string& path : {root_ + "/missing", root_ + "/missing/deeper"}) {
    Error error;
    EXPECT_FALSE(platform::RemoveItemAtURL(FileURLWithPath(path, false), &error)) << path;
    EXPECT_EQ(error.domain, platform::kCocoaErrorDomain) << path;
    EXPECT_EQ(error.code, platform::kFileNoSuchFileError) << path;
    ExpectNamingTheItem(error.description, path);
  }
  // The error slot is optional.
  EXPECT_FALSE(platform::RemoveItemAtURL(FileURLWithPath(root_ + "/missing", false), nullptr));
}

TEST_F(FileManagerTest, AttributesOfAnItem) {
  WriteText(root_ + "/file.xml", "x");
  MakeLink(root_ + "/dangling", root_ + "/nowhere");
  for (const char* name : {"file.xml", "dangling", ""}) {
    Error error;
    EXPECT_TRUE(platform::AttributesOfItemAtPath(root_ + "/" + name, &error))
        << name << ": " << error.description;
  }

  Error missing;
  EXPECT_FALSE(platform::AttributesOfItemAtPath(root_ + "/missing", &missing));
  EXPECT_EQ(missing.domain, platform::kCocoaErrorDomain);
  EXPECT_EQ(missing.code, platform::kFileReadNoSuchFileError);

  // A file where a folder should be is not "no such file": callers must not take it for one.
  Error through_file;
  EXPECT_FALSE(platform::AttributesOfItemAtPath(root_ + "/file.xml/inside", &through_file));
  EXPECT_EQ(through_file.domain, platform::kCocoaErrorDomain);
  EXPECT_NE(through_file.code, platform::kFileReadNoSuchFileError);
  EXPECT_NE(through_file.code, 0);
}

TEST_F(FileManagerTest, FileExistsFollowsLinks) {
  WriteText(root_ + "/file.xml", "x");
  MakeLink(root_ + "/to-file", root_ + "/file.xml");
  MakeLink(root_ + "/dangling", root_ + "/nowhere");
  EXPECT_TRUE(platform::FileExistsAtPath(root_ + "/file.xml"));
  EXPECT_TRUE(platform::FileExistsAtPath(root_ + "/to-file"));
  EXPECT_TRUE(platform::FileExistsAtPath(root_));
  EXPECT_FALSE(platform::FileExistsAtPath(root_ + "/dangling"));
  EXPECT_FALSE(platform::FileExistsAtPath(root_ + "/missing"));
}

// What stands at or on the way to the folder to create, and what creating it gives.
struct CreateFolderCase {
  const char* name;
  std::function<void(const std::string& root)> arrange;
  std::string folder;  // under the root
  bool created;
  long code;
};

void PrintTo(const CreateFolderCase& c, std::ostream* out) { *out << c.name; }

const CreateFolderCase kCreateFolderCases[] = {
    {"NothingThere", [](const std::string&) {}, "a/b/c", true, 0},
    {"AFolderThere", [](const std::string& r) { MakeFolder(r + "/a/b/c"); }, "a/b/c", true, 0},
    {"ALinkToAFolderThere",
     [](const std::string& r) {
       MakeFolder(r + "/real");
       MakeFolder(r + "/a/b");
       MakeLink(r + "/a/b/c", r + "/real");
     },
     "a/b/c", true, 0},
    {"ALinkToAFolderOnTheWay",
     [](const std::string& r) {
       MakeFolder(r + "/real");
       MakeLink(r + "/a", r + "/real");
     },
     "a/b/c", true, 0},
    {"AFileInTheWay", [](const std::string& r) { WriteText(r + "/a/b/c", "x"); }, "a/b/c", false,
     platform::kFileWriteFileExistsError},
    // A file at the end is in the way (516); one on the way makes the path no path (512).
    {"AFileOnTheWay", [](const std::string& r) { WriteText(r + "/a/b", "x"); }, "a/b/c", false,
     platform::kFileWriteUnknownError},
    {"AFileFurtherUpTheWay", [](const std::string& r) { WriteText(r + "/a", "x"); }, "a/b/c", false,
     platform::kFileWriteUnknownError},
    {"ALinkToAFileInTheWay",
     [](const std::string& r) {
       WriteText(r + "/file", "x");
       MakeFolder(r + "/a/b");
       MakeLink(r + "/a/b/c", r + "/file");
     },
     "a/b/c", false, platform::kFileWriteFileExistsError},
};

class CreateFolderTest : public FileManagerTest,
                         public ::testing::WithParamInterface<CreateFolderCase> {};

TEST_P(CreateFolderTest, CreatingAFolderWithIntermediates) {
  const CreateFolderCase& c = GetParam();
  c.arrange(root_);
  const std::string folder = root_ + "/" + c.folder;
  Error error;
  EXPECT_EQ(platform::CreateDirectoryAtURL(FileURLWithPath(folder, true), true, &error), c.created)
      << error.description;
  if (c.created) {
    EXPECT_TRUE(platform::FileExistsAtPath(folder + "/."));
  } else {
    EXPECT_EQ(error.domain, platform::kCocoaErrorDomain);
    EXPECT_EQ(error.code, c.code);
    EXPECT_FALSE(error.description.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(, CreateFolderTest, ::testing::ValuesIn(kCreateFolderCases),
                         CaseName<CreateFolderCase>);

TEST_F(FileManagerTest, CreatingAFolderWithoutIntermediatesNeedsItsParent) {
  Error error;
  EXPECT_TRUE(platform::CreateDirectoryAtURL(FileURLWithPath(root_ + "/a", true), false, &error))
      << error.description;
  EXPECT_TRUE(platform::FileExistsAtPath(root_ + "/a/."));

  EXPECT_FALSE(
      platform::CreateDirectoryAtURL(FileURLWithPath(root_ + "/x/y", true), false, &error));
  EXPECT_EQ(error.domain, platform::kCocoaErrorDomain);
  EXPECT_EQ(error.code, platform::kFileNoSuchFileError);
  EXPECT_FALSE(Exists(root_ + "/x"));
}

TEST_F(FileManagerTest, CreatingALink) {
  MakeFolder(root_ + "/target");
  EXPECT_TRUE(platform::CreateSymbolicLinkAtURL(FileURLWithPath(root_ + "/link", false),
                                                FileURLWithPath(root_ + "/target", true)));
  EXPECT_TRUE(IsLink(root_ + "/link"));
  EXPECT_EQ(LinkTarget(root_ + "/link"), root_ + "/target");
}

TEST_F(FileManagerTest, CreatingALinkNeverReplacesAnItem) {
  WriteText(root_ + "/file", "kept");
  MakeFolder(root_ + "/folder");
  MakeLink(root_ + "/link", root_ + "/folder");
  MakeLink(root_ + "/dangling", root_ + "/nowhere");
  const auto destination = FileURLWithPath(root_ + "/elsewhere", true);
  for (const char* name : {"file", "folder", "link", "dangling"}) {
    EXPECT_FALSE(
        platform::CreateSymbolicLinkAtURL(FileURLWithPath(root_ + "/" + name, false), destination))
        << name;
  }
  EXPECT_FALSE(IsLink(root_ + "/file"));
  EXPECT_EQ(ReadText(root_ + "/file"), "kept");
  EXPECT_FALSE(IsLink(root_ + "/folder"));
  EXPECT_EQ(LinkTarget(root_ + "/link"), root_ + "/folder");
  EXPECT_EQ(LinkTarget(root_ + "/dangling"), root_ + "/nowhere");
}

TEST_F(FileManagerTest, HomeDirectoryIsAnAbsoluteHomeElseThePasswordDatabase) {
  const struct {
    const char* home;  // nullptr: unset
    std::string expected;
  } cases[] = {
      {"/somewhere/home", "/somewhere/home"},
      {"/somewhere/home/", "/somewhere/home"},
      {"relative/home", PasswordHome()},
      {"~", PasswordHome()},
      {"", PasswordHome()},
      {nullptr, PasswordHome()},
  };
  for (const auto& c : cases) {
    SetOrUnset("HOME", c.home);
    const platform::FileURL home = platform::HomeDirectoryForCurrentUser();
    EXPECT_EQ(home.path, c.expected) << (c.home != nullptr ? c.home : "(unset)");
    EXPECT_TRUE(home.is_directory);
  }
}

TEST_F(FileManagerTest, TemporaryDirectoryIsAnAbsoluteTmpdirElseTheSystems) {
  EXPECT_EQ(platform::TemporaryDirectory().path, tmp_);
  // The system's own temporary folder (/tmp on Linux, the user's own one on a Mac) stands in for
  // a TMPDIR that is not absolute.
  SetOrUnset("TMPDIR", nullptr);
  const std::string system = platform::TemporaryDirectory().path;
  ASSERT_TRUE(system.starts_with("/")) << system;
  EXPECT_TRUE(platform::FileExistsAtPath(system + "/.")) << system;
  const struct {
    const char* tmpdir;  // nullptr: unset
    std::string expected;
  } cases[] = {
      {"/somewhere/tmp", "/somewhere/tmp"},
      {"/somewhere/tmp/", "/somewhere/tmp"},
      {"relative/tmp", system},
      {"", system},
      {nullptr, system},
  };
  for (const auto& c : cases) {
    SetOrUnset("TMPDIR", c.tmpdir);
    const platform::FileURL tmp = platform::TemporaryDirectory();
    EXPECT_EQ(tmp.path, c.expected) << (c.tmpdir != nullptr ? c.tmpdir : "(unset)");
    EXPECT_TRUE(tmp.is_directory);
  }
}

}  // namespace
