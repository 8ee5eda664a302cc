// What the Linux layer's atomic write does beyond its contract's promise of atomic replacement:
// it flushes the file before the rename (rename(2) and fsync(2) observed through
// support/syscall_hooks), its temporary file is hidden and never named like the target (seen with
// inotify), and it sweeps the temporaries that killed writers left.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "platform/data.h"
#include "platform/error.h"
#include "support/case_name.h"
#include "support/file_size_limit.h"
#include "support/process.h"
#include "support/sandbox.h"
#include "support/syscall_hooks.h"
#include "watched_path.h"

namespace {

using platform::Bytes;
using platform::Error;
using platform::FileURLWithPath;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The bytes of the regular file at `path`; nothing for anything else.
std::optional<Bytes> FileBytes(const std::string& path) {
  struct stat info;
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return ReadBytes(path);
}

class AtomicWriteTest : public SandboxTest {};

// The bytes are on the disk before the file takes the target's place: a crash right after the
// rename finds the whole new file, never an empty one.
TEST_F(AtomicWriteTest, AnAtomicWriteFlushesTheFileBeforeItTakesTheTargetsPlace) {
  const std::string target = root_ + "/manifest.xml";
  WriteText(target, "old");
  ResetSyscallHooks();
  ASSERT_TRUE(
      platform::WriteDataToURLAtomically(BytesOf("new"), FileURLWithPath(target, false), nullptr));
  const std::vector<std::string> log = SyscallLog();
  ResetSyscallHooks();
  const auto renamed = std::find_if(log.begin(), log.end(), [&](const std::string& entry) {
    return entry.starts_with("rename ") && entry.ends_with(" " + target);
  });
  ASSERT_NE(renamed, log.end()) << "the target was not renamed into place";
  const auto flushed = std::find_if(log.begin(), renamed, [&](const std::string& entry) {
    return entry.starts_with("fsync " + root_ + "/");
  });
  EXPECT_NE(flushed, renamed) << "nothing in the target's folder was flushed before the rename";
}

// Every write, whether it succeeds or fails, is watched: the temporary file must be made in the
// target's folder under a name no reader takes for the target, and be gone afterwards. A failed
// write leaves what was at the target's path as it was.
TEST_F(AtomicWriteTest, TheTemporaryFileOfAnAtomicWrite) {
  const Bytes large(64 * 1024, 'n');
  const struct {
    const char* name;
    std::string target;  // a name in the sandbox folder "out"
    std::function<void(const std::string& out)> arrange;
    Bytes bytes;
    bool succeeds;
    long code;  // when it fails
  } cases[] = {
      {"new target", "manifest.xml", [](const std::string&) {}, BytesOf("new"), true, 0},
      {"old target", "manifest.xml",
       [](const std::string& out) { WriteText(out + "/manifest.xml", "old"); }, BytesOf("new"),
       true, 0},
      {"a name as long as names go", std::string(251, 'n') + ".xml", [](const std::string&) {},
       BytesOf("new"), true, 0},
      {"a folder in the way", "manifest.xml",
       [](const std::string& out) { WriteText(out + "/manifest.xml/inside.xml", "old"); },
       BytesOf("new"), false, platform::kFileWriteUnknownError},
      {"an old target, and a write that cannot finish", "manifest.xml",
       [](const std::string& out) { WriteText(out + "/manifest.xml", "old"); }, large, false,
       platform::kFileWriteUnknownError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = root_ + "/out";
    std::filesystem::remove_all(out);
    MakeFolder(out);
    c.arrange(out);
    WriteText(out + "/neighbour.xml", "neighbour");
    const auto before = SortedListing(out);
    const std::string target = out + "/" + c.target;
    const auto old_bytes = FileBytes(target);
    const auto old_inside = FileBytes(target + "/inside.xml");

    WatchedPath watch(out, IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM);
    Error error;
    bool written;
    {
      // Small enough to stop the large write, large enough for every other one.
      FileSizeLimit limit(4096);
      written = platform::WriteDataToURLAtomically(c.bytes, FileURLWithPath(target, false), &error);
    }
    const auto events = watch.Take();
    EXPECT_EQ(written, c.succeeds) << error.description;

    std::vector<std::string> created;
    for (const auto& event : events) {
      if ((event.mask & IN_CREATE) != 0) created.push_back(event.name);
    }
    // A write that cannot finish may leave no trace at all (its file never got a name); one that
    // finishes goes through a temporary name beside the target.
    if (c.succeeds) {
      EXPECT_FALSE(created.empty()) << "no temporary file in the target's folder";
    }
    for (const std::string& name : created) {
      EXPECT_NE(name, c.target);
      EXPECT_EQ(name.front(), '.') << name << " is not hidden";
      EXPECT_FALSE(EndsWith(name, ".xml")) << name;
    }
    if (c.succeeds) {
      EXPECT_EQ(FileBytes(target), c.bytes);
      auto after = before;
      if (!old_bytes) after.push_back(c.target);
      std::sort(after.begin(), after.end());
      EXPECT_EQ(SortedListing(out), after);
    } else {
      EXPECT_EQ(error.domain, platform::kCocoaErrorDomain);
      EXPECT_EQ(error.code, c.code);
      EXPECT_NE(error.description.find(target), std::string::npos) << error.description;
      EXPECT_EQ(SortedListing(out), before);
      EXPECT_EQ(FileBytes(target), old_bytes);
      EXPECT_EQ(FileBytes(target + "/inside.xml"), old_inside);
    }
    EXPECT_EQ(ReadText(out + "/neighbour.xml"), "neighbour");
  }
}

// What stands beside the target when the next write to it sweeps: a leftover of a killed writer,
// or something that differs from one in a single respect, which alone keeps it.
enum class Entry { kFile, kFolder, kLink, kFileWithASecondName, kAnotherUsersFile };

struct SweepCase {
  const char* name;
  const char* entry;  // its name beside "manifest.xml"
  Entry kind;
  bool old;
  bool removed;
};

void PrintTo(const SweepCase& c, std::ostream* out) { *out << c.name; }

const SweepCase kSweepCases[] = {
    {"LeftByAKilledWriter", ".manifest.xml.vq-Ab3xYz", Entry::kFile, true, true},
    {"LeftByAKilledWriterDigitsOnly", ".manifest.xml.vq-000000", Entry::kFile, true, true},
    // A write that may still be at work.
    {"Young", ".manifest.xml.vq-young1", Entry::kFile, false, false},
    // Names this code does not make for this target.
    {"ALongerSuffix", ".manifest.xml.vq-toolong1", Entry::kFile, true, false},
    {"ASuffixOfOtherCharacters", ".manifest.xml.vq-ab.def", Entry::kFile, true, false},
    {"AnotherTargetsOfTheSameLength", ".manifold.xml.vq-Ab3xYz", Entry::kFile, true, false},
    {"AnotherTargets", ".other.xml.vq-Ab3xYz", Entry::kFile, true, false},
    {"NotHidden", "manifest.xml.vq-Ab3xYz", Entry::kFile, true, false},
    // Not a regular file with this one name, of this user.
    {"AFolder", ".manifest.xml.vq-folder", Entry::kFolder, true, false},
    {"ALink", ".manifest.xml.vq-linked", Entry::kLink, true, false},
    {"AFileWithASecondName", ".manifest.xml.vq-Hard01", Entry::kFileWithASecondName, true, false},
    {"AnotherUsersFile", ".manifest.xml.vq-Other1", Entry::kAnotherUsersFile, true, false},
};

class StaleTemporaryTest : public AtomicWriteTest,
                           public ::testing::WithParamInterface<SweepCase> {};

TEST_P(StaleTemporaryTest, TheNextWriteRemovesOnlyALeftoverOfOurs) {
  const SweepCase& c = GetParam();
  const std::string out = root_ + "/wef";
  const std::string target = out + "/manifest.xml";
  const std::string entry = out + "/" + c.entry;
  MakeFolder(out);
  switch (c.kind) {
    case Entry::kFile:
      WriteText(entry, "left by a killed writer");
      break;
    case Entry::kFolder:
      WriteText(entry + "/inside", "kept");
      break;
    case Entry::kLink:
      MakeLink(entry, target);
      break;
    case Entry::kFileWithASecondName:
      WriteText(entry, "kept");
      ASSERT_EQ(link(entry.c_str(), (root_ + "/second-name").c_str()), 0);
      break;
    case Entry::kAnotherUsersFile:
      WriteText(entry, "kept");
      if (!GiveToAnotherUser(entry)) GTEST_SKIP() << "only root can give a file to another user";
      break;
  }
  if (c.old) Age(entry, 3600);
  WriteText(out + "/someone-else.xml", "kept");

  ASSERT_TRUE(
      platform::WriteDataToURLAtomically(BytesOf("new"), FileURLWithPath(target, false), nullptr));
  std::vector<std::string> expected = {"manifest.xml", "someone-else.xml"};
  if (!c.removed) expected.push_back(c.entry);
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(SortedListing(out), expected);
}

INSTANTIATE_TEST_SUITE_P(, StaleTemporaryTest, ::testing::ValuesIn(kSweepCases),
                         CaseName<SweepCase>);

}  // namespace
