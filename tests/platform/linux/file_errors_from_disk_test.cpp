// The Linux layer describes file errors in the language of every other text the programs show.
// (On the Mac, Foundation describes them in the language the bundle declares, which a test
// program outside a bundle does not.)
#include <gtest/gtest.h>

#include "../expect_chinese.h"
#include "platform/data.h"
#include "platform/file_manager.h"
#include "support/case_name.h"
#include "support/file_lease.h"
#include "support/file_size_limit.h"
#include "support/sandbox.h"

namespace {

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

// Writing past the file-size limit fails with EFBIG (the signal the limit raises ignored, as the
// programs ignore it) while the limit is lowered.
bool WriteUnderAFileSizeLimit(const std::string& path, platform::Error* error) {
  const FileSizeLimit limit(16);
  return platform::WriteDataToURLAtomically(platform::Bytes(64, 'x'),
                                            platform::FileURLWithPath(path, false), error);
}

// Each file operation failing on the disk, and the whole sentence a failure alert shows of it:
// what could not be done, to which file, and why.
struct FailureTextCase {
  const char* name;
  bool (*fail)(const std::string& path, platform::Error* error);
  const char* before;  // the text before the path
  const char* after;   // the text after it
};

void PrintTo(const FailureTextCase& c, std::ostream* out) { *out << c.name; }

const FailureTextCase kFailureTextCases[] = {
    {"ReadingAMissingFile",
     [](const std::string& path, platform::Error* error) {
       return platform::DataWithContentsOfURL(platform::FileURLWithPath(path, false), error)
           .has_value();
     },
     "无法打开文件“", "”：没有这个文件或文件夹。"},
    {"ReadingAFileThatStaysBusy",
     [](const std::string& path, platform::Error* error) {
       WriteText(path, "held");
       const FileLease lease(path, 60);
       EXPECT_TRUE(lease.held());
       return platform::DataWithContentsOfURL(platform::FileURLWithPath(path, false), error)
           .has_value();
     },
     "无法打开文件“", "”：暂时无法访问。"},
    {"WritingPastTheFileSizeLimit",
     [](const std::string& path, platform::Error* error) {
       return WriteUnderAFileSizeLimit(path, error);
     },
     "无法保存文件“", "”：文件太大。"},
    {"WritingIntoAMissingFolder",
     [](const std::string& path, platform::Error* error) {
       return platform::WriteDataToURLAtomically(
           platform::Bytes{1}, platform::FileURLWithPath(path + "/inside", false), error);
     },
     "无法保存文件“", "/inside”：没有这个文件或文件夹。"},
    {"RemovingAMissingItem",
     [](const std::string& path, platform::Error* error) {
       return platform::RemoveItemAtURL(platform::FileURLWithPath(path, false), error);
     },
     "无法移除“", "”：没有这个文件或文件夹。"},
    {"CreatingAFolderWhereAFileIs",
     [](const std::string& path, platform::Error* error) {
       WriteText(path, "in the way");
       return platform::CreateDirectoryAtURL(platform::FileURLWithPath(path, true), true, error);
     },
     "无法创建文件夹“", "”：那里已有同名的项目。"},
    {"ExaminingAMissingItem",
     [](const std::string& path, platform::Error* error) {
       return platform::AttributesOfItemAtPath(path, error);
     },
     "无法查看“", "”：没有这个文件或文件夹。"},
};

class FailureTextTest : public SandboxTest,
                        public ::testing::WithParamInterface<FailureTextCase> {};

TEST_P(FailureTextTest, SaysWhatCouldNotBeDoneToWhichFileAndWhy) {
  const FailureTextCase& c = GetParam();
  const std::string path = root_ + "/item";
  platform::Error error;
  ASSERT_FALSE(c.fail(path, &error));
  EXPECT_EQ(error.description, c.before + path + c.after);
}

INSTANTIATE_TEST_SUITE_P(, FailureTextTest, ::testing::ValuesIn(kFailureTextCases),
                         CaseName<FailureTextCase>);

}  // namespace
