#include "platform/file_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "expect_chinese.h"
#include "support/case_name.h"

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

}  // namespace
