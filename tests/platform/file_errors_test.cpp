#include "platform/file_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/data.h"
#include "platform/file_manager.h"
#include "support/case_name.h"
#include "support/sandbox.h"

namespace {

using platform::FileOperation;

struct CodeCase {
  const char* name;
  int err;
  FileOperation operation;
  long code;
};

const CodeCase kCodeCases[] = {
    {"ReadMissing", ENOENT, FileOperation::kRead, platform::kFileReadNoSuchFileError},
    {"ReadDenied", EACCES, FileOperation::kRead, platform::kFileReadNoPermissionError},
    {"ReadNotPermitted", EPERM, FileOperation::kRead, platform::kFileReadNoPermissionError},
    {"ReadNotAFolderOnTheWay", ENOTDIR, FileOperation::kRead, platform::kFileReadUnknownError},
    {"ReadAnythingElse", EIO, FileOperation::kRead, platform::kFileReadUnknownError},
    {"ExamineMissing", ENOENT, FileOperation::kAttributes, platform::kFileReadNoSuchFileError},
    {"ExamineDenied", EACCES, FileOperation::kAttributes, platform::kFileReadNoPermissionError},
    {"ExamineLoop", ELOOP, FileOperation::kAttributes, platform::kFileReadUnknownError},
    {"WriteNoFolder", ENOENT, FileOperation::kWrite, platform::kFileNoSuchFileError},
    {"WriteDenied", EACCES, FileOperation::kWrite, platform::kFileWriteNoPermissionError},
    {"WriteNotPermitted", EPERM, FileOperation::kWrite, platform::kFileWriteNoPermissionError},
    {"WriteNoSpace", ENOSPC, FileOperation::kWrite, platform::kFileWriteOutOfSpaceError},
    {"WriteOverQuota", EDQUOT, FileOperation::kWrite, platform::kFileWriteOutOfSpaceError},
    {"WriteReadOnly", EROFS, FileOperation::kWrite, platform::kFileWriteVolumeReadOnlyError},
    {"WriteInTheWay", EEXIST, FileOperation::kWrite, platform::kFileWriteFileExistsError},
    {"WriteAnythingElse", EISDIR, FileOperation::kWrite, platform::kFileWriteUnknownError},
    {"RemoveMissing", ENOENT, FileOperation::kRemove, platform::kFileNoSuchFileError},
    {"RemoveDenied", EACCES, FileOperation::kRemove, platform::kFileWriteNoPermissionError},
    {"CreateFolderInTheWay", EEXIST, FileOperation::kCreateFolder,
     platform::kFileWriteFileExistsError},
    {"CreateFolderReadOnly", EROFS, FileOperation::kCreateFolder,
     platform::kFileWriteVolumeReadOnlyError},
};

void PrintTo(const CodeCase& c, std::ostream* out) { *out << c.name; }

class FileErrorCodeTest : public ::testing::TestWithParam<CodeCase> {};

TEST_P(FileErrorCodeTest, IsTheCodeCallersTestFor) {
  const CodeCase& c = GetParam();
  const platform::Error error = platform::ErrorFromErrno(c.err, c.operation, "/a/b.xml");
  EXPECT_EQ(error.domain, platform::kCocoaErrorDomain);
  EXPECT_EQ(error.code, c.code);
  EXPECT_EQ(error.posix_errno, c.err);
}

INSTANTIATE_TEST_SUITE_P(Errno, FileErrorCodeTest, ::testing::ValuesIn(kCodeCases),
                         CaseName<CodeCase>);

// A failure alert shows the description as it comes, inside Chinese texts: apart from the file's
// own path, it is Chinese too.
void ExpectChineseNamingThePath(const std::string& description, const std::string& path) {
  const auto at = description.find("“" + path + "”");
  ASSERT_NE(at, std::string::npos) << description;
  std::string rest = description;
  rest.erase(at, path.size() + 2 * std::string("“").size());
  for (const char ch : rest) {
    EXPECT_FALSE((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z')) << description;
  }
  EXPECT_GT(rest.size(), std::string("无法。").size()) << description;
}

TEST(FileErrorDescriptionTest, IsChineseAndNamesTheFileForEveryErrno) {
  const FileOperation operations[] = {FileOperation::kRead, FileOperation::kWrite,
                                      FileOperation::kRemove, FileOperation::kAttributes,
                                      FileOperation::kCreateFolder};
  const std::string path = "/Users/someone/Library/Containers/com.microsoft.Word/x.xml";
  for (int err = 1; err < 134; ++err) {
    for (const FileOperation operation : operations) {
      SCOPED_TRACE(err);
      ExpectChineseNamingThePath(platform::ErrorFromErrno(err, operation, path).description, path);
    }
  }
}

class FileErrorFromTheFileSystemTest : public SandboxTest {};

TEST_F(FileErrorFromTheFileSystemTest, ReadsInOneLanguage) {
  const std::string missing = root_ + "/missing.xml";
  platform::Error error;
  EXPECT_FALSE(platform::DataWithContentsOfURL(platform::FileURLWithPath(missing, false), &error));
  ExpectChineseNamingThePath(error.description, missing);

  const std::string in_the_way = root_ + "/file";
  WriteText(in_the_way, "x");
  EXPECT_FALSE(
      platform::CreateDirectoryAtURL(platform::FileURLWithPath(in_the_way, true), true, &error));
  ExpectChineseNamingThePath(error.description, in_the_way);
}

}  // namespace
