// Word's Documents folder under another path that is the same folder: a bind mount here, as a
// home spelled in another letter case is on a Mac's case-insensitive volume. Its identity, not its
// path text, tells the identity test. Mounting needs root; elsewhere the case is skipped.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "core/word_folder.h"
#include "support/sandbox.h"

namespace {

class WordFolderBindMountTest : public SandboxTest {
 protected:
  void TearDown() override {
    if (mounted_) umount2(mounted_->c_str(), MNT_DETACH);
    SandboxTest::TearDown();
  }
  // Mounts `folder` again at `at`; false where this process may not mount.
  bool BindMount(const std::string& folder, const std::string& at) {
    MakeFolder(at);
    if (mount(folder.c_str(), at.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
    mounted_ = at;
    return true;
  }
  std::optional<std::string> mounted_;
};

TEST_F(WordFolderBindMountTest, TheSameFolderUnderAnotherPathIsWordDocuments) {
  MakeFolder(WordDocumentsPath());
  const std::string elsewhere = root_ + "/elsewhere";
  if (!BindMount(WordDocumentsPath(), elsewhere)) GTEST_SKIP() << "this process may not mount";
  EXPECT_TRUE(IsWordDocuments(platform::FileURLWithPath(elsewhere, true)));
  // Its own folder inside is not.
  MakeFolder(WordDocumentsPath() + "/wef");
  EXPECT_FALSE(IsWordDocuments(platform::FileURLWithPath(elsewhere + "/wef", true)));
}

TEST_F(WordFolderBindMountTest, AnotherFolderMountedWhereWordDocumentsWouldBeIsNot) {
  // The expected path holds another folder: its identity is not the given folder's.
  const std::string given = root_ + "/given";
  MakeFolder(given);
  const std::string other = root_ + "/other";
  MakeFolder(other);
  if (!BindMount(other, WordDocumentsPath())) GTEST_SKIP() << "this process may not mount";
  EXPECT_FALSE(IsWordDocuments(platform::FileURLWithPath(given, true)));
  EXPECT_TRUE(IsWordDocuments(platform::FileURLWithPath(other, true)));
}

}  // namespace
