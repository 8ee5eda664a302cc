// The Linux layer describes file errors in the language of every other text the programs show.
// (On the Mac, Foundation describes them in the language the bundle declares, which a test
// program outside a bundle does not.)
#include <gtest/gtest.h>

#include "../expect_chinese.h"
#include "platform/data.h"
#include "platform/file_manager.h"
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

}  // namespace
