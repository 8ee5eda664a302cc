#include "platform/data.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "expect_chinese.h"
#include "platform/error.h"
#include "support/case_name.h"
#include "support/sandbox.h"

namespace {

using platform::Bytes;
using platform::Error;
using platform::FileURLWithPath;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Sets the umask while it lives.
class Umask {
 public:
  explicit Umask(mode_t mask) : saved_(umask(mask)) {}
  ~Umask() { umask(saved_); }
  Umask(const Umask&) = delete;
  Umask& operator=(const Umask&) = delete;

 private:
  mode_t saved_;
};

class DataTest : public SandboxTest {};

TEST_F(DataTest, ReadingGivesEveryByteOfTheFile) {
  Bytes binary;
  for (int i = 0; i < 3 * 256; ++i) binary.push_back(static_cast<std::uint8_t>(i));
  WriteText(root_ + "/binary", std::string(binary.begin(), binary.end()));
  WriteText(root_ + "/empty", "");
  Error error;
  EXPECT_EQ(platform::DataWithContentsOfURL(FileURLWithPath(root_ + "/binary", false), &error),
            binary);
  EXPECT_EQ(platform::DataWithContentsOfURL(FileURLWithPath(root_ + "/empty", false), &error),
            Bytes{});
}

TEST_F(DataTest, ReadErrors) {
  WriteText(root_ + "/file", "x");
  MakeFolder(root_ + "/folder");
  MakeLink(root_ + "/dangling", root_ + "/nowhere");
  const struct {
    std::string name;
    long code;
  } cases[] = {
      {"missing", platform::kFileReadNoSuchFileError},
      {"dangling", platform::kFileReadNoSuchFileError},
      {"folder", platform::kFileReadUnknownError},
      {"file/inside", platform::kFileReadUnknownError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = root_ + "/" + c.name;
    Error error;
    EXPECT_FALSE(platform::DataWithContentsOfURL(FileURLWithPath(path, false), &error));
    EXPECT_EQ(error.domain, platform::kCocoaErrorDomain);
    EXPECT_EQ(error.code, c.code);
    EXPECT_NE(error.posix_errno, 0);
    ExpectNamingTheItem(error.description, path);
  }
  EXPECT_FALSE(
      platform::DataWithContentsOfURL(FileURLWithPath(root_ + "/missing", false), nullptr));
}

TEST_F(DataTest, AnAtomicWriteReplacesTheTarget) {
  const std::string target = root_ + "/manifest.xml";
  WriteText(target, "a longer old content that must not show through");
  for (const std::string& text : {std::string("new"), std::string(), std::string(100000, 'z')}) {
    Error error;
    EXPECT_TRUE(
        platform::WriteDataToURLAtomically(BytesOf(text), FileURLWithPath(target, false), &error))
        << error.description;
    EXPECT_EQ(ReadBytes(target), BytesOf(text));
  }
  EXPECT_EQ(SortedListing(root_), (std::vector<std::string>{"home", "manifest.xml", "tmp"}));
}

TEST_F(DataTest, AnAtomicWriteCreatesANormalFile) {
  for (const mode_t mask : {022, 077, 002, 0}) {
    SCOPED_TRACE(mask);
    const std::string target = root_ + "/new-" + std::to_string(mask) + ".xml";
    {
      Umask set(mask);
      ASSERT_TRUE(platform::WriteDataToURLAtomically(BytesOf("x"), FileURLWithPath(target, false),
                                                     nullptr));
    }
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0666 & ~mask);
  }
}

TEST_F(DataTest, WritingIntoAMissingFolderGivesCode4) {
  Error error;
  EXPECT_FALSE(platform::WriteDataToURLAtomically(
      BytesOf("x"), FileURLWithPath(root_ + "/missing/manifest.xml", false), &error));
  EXPECT_EQ(error.domain, platform::kCocoaErrorDomain);
  EXPECT_EQ(error.code, platform::kFileNoSuchFileError);
  EXPECT_FALSE(Exists(root_ + "/missing"));
}

// What stands at a path the programs read whole and is not what they expect: refused at once,
// with a clear error, before anything large is read. A read that blocked would end the test
// program (the alarm), rather than let it wait for ever.
struct HostileReadCase {
  const char* name;
  void (*arrange)(const std::string& path);
  long code;
};

void PrintTo(const HostileReadCase& c, std::ostream* out) { *out << c.name; }

const HostileReadCase kHostileReadCases[] = {
    {"Fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); },
     platform::kFileReadUnknownError},
    {"LinkToAnEndlessDevice", [](const std::string& path) { MakeLink(path, "/dev/zero"); },
     platform::kFileReadUnknownError},
    {"Folder", [](const std::string& path) { MakeFolder(path); }, platform::kFileReadUnknownError},
    {"SparseFileOf100MB",
     [](const std::string& path) {
       WriteText(path, "");
       ASSERT_EQ(truncate(path.c_str(), 100 * 1024 * 1024), 0);
     },
     platform::kFileReadTooLargeError},
    {"OneByteOverTheLimit",
     [](const std::string& path) {
       WriteText(path, std::string(platform::kMaxDataFileSize + 1, 'x'));
     },
     platform::kFileReadTooLargeError},
};

class HostileReadTest : public DataTest, public ::testing::WithParamInterface<HostileReadCase> {};

TEST_P(HostileReadTest, IsRefusedAtOnceWithAClearError) {
  const HostileReadCase& c = GetParam();
  const std::string path = root_ + "/Info.plist";
  c.arrange(path);
  Error error;
  alarm(10);
  EXPECT_FALSE(platform::DataWithContentsOfURL(FileURLWithPath(path, false), &error));
  alarm(0);
  EXPECT_EQ(error.domain, platform::kCocoaErrorDomain);
  EXPECT_EQ(error.code, c.code);
  ExpectNamingTheItem(error.description, path);
}

INSTANTIATE_TEST_SUITE_P(, HostileReadTest, ::testing::ValuesIn(kHostileReadCases),
                         CaseName<HostileReadCase>);

TEST_F(DataTest, AFileAtTheLimitIsReadWhole) {
  const std::string path = root_ + "/manifest.xml";
  const Bytes bytes(platform::kMaxDataFileSize, 'x');
  WriteText(path, std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(platform::DataWithContentsOfURL(FileURLWithPath(path, false), nullptr), bytes);
}

}  // namespace
