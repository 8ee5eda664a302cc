// On a case-insensitive volume (APFS's default) a home folder spelled in another letter case is
// the same folder: Word's Documents folder under it is still Word's Documents folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "core/word_folder.h"
#include "support/sandbox.h"

namespace {

class WordFolderLetterCaseTest : public SandboxTest {};

TEST_F(WordFolderLetterCaseTest, AHomeSpelledInAnotherCaseStillLeadsToWordDocuments) {
  MakeFolder(WordDocumentsPath());
  std::string upper = home_;
  const auto last = upper.rfind('/') + 1;
  std::transform(upper.begin() + static_cast<long>(last), upper.end(),
                 upper.begin() + static_cast<long>(last),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  if (!Exists(upper)) GTEST_SKIP() << "the temporary folder's volume is case-sensitive";
  const std::string real_spelling = WordDocumentsPath();
  setenv("HOME", upper.c_str(), 1);
  EXPECT_TRUE(IsWordDocuments(platform::FileURLWithPath(real_spelling, true)));
}

}  // namespace
