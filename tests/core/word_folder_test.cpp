#include "core/word_folder.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "support/case_name.h"
#include "support/sandbox.h"

namespace {

class WordFolderTest : public SandboxTest {};

TEST_F(WordFolderTest, WordDocumentsURLIsTheContainerFolderUnderHome) {
  const platform::FileURL url = WordDocumentsURL();
  EXPECT_EQ(url.path, WordDocumentsPath());
  EXPECT_TRUE(url.is_directory);
}

TEST_F(WordFolderTest, WordDocumentsURLFollowsHomeOnEveryCall) {
  const std::string other = root_ + "/other-home";
  setenv("HOME", other.c_str(), 1);
  EXPECT_EQ(WordDocumentsURL().path,
            other + "/Library/Containers/com.microsoft.Word/Data/Documents");
}

struct IdentityCase {
  const char* name;
  std::string (*path)(const std::string& documents, const std::string& root);
  bool expected;
  bool through_a_link = false;  // says something only once the folder exists
  // Once both exist, a folder the test makes at that path: another folder where the disk tells
  // letter case apart, Word's own where it does not (macOS's volumes by default). Its identity
  // decides, whatever its path text says.
  bool made_by_the_test = false;
};

// Whether the two paths are one folder, told by a file made through one and looked for through
// the other.
bool OneFolder(const std::string& a, const std::string& b) {
  const std::string mark = "/.veloquin-same-folder";
  WriteText(a + mark, "");
  const bool one = Exists(b + mark);
  std::remove((a + mark).c_str());
  return one;
}

const IdentityCase kIdentityCases[] = {
    {"itself", [](const std::string& d, const std::string&) { return d; }, true},
    {"trailing slash", [](const std::string& d, const std::string&) { return d + "/"; }, true},
    {"dot components", [](const std::string& d, const std::string&) { return d + "/./."; }, true},
    {"dot dot", [](const std::string& d, const std::string&) { return d + "/wef/.."; }, true},
    {"doubled slashes",
     [](const std::string& d, const std::string&) {
       std::string doubled = d;
       doubled.replace(doubled.find("/Data/"), 6, "//Data//");
       return doubled;
     },
     true},
    {"through a link", [](const std::string&, const std::string& r) { return r + "/link"; }, true,
     true},
    {"through a linked parent",
     [](const std::string&, const std::string& r) { return r + "/data-link/Documents"; }, true,
     true},
    {"wef inside it", [](const std::string& d, const std::string&) { return d + "/wef"; }, false},
    {"Data above it",
     [](const std::string& d, const std::string&) { return d.substr(0, d.rfind('/')); }, false},
    {"same name under another home",
     [](const std::string&, const std::string& r) {
       return r + "/someone/Library/Containers/com.microsoft.Word/Data/Documents";
     },
     false},
    {"other letter case",
     [](const std::string& d, const std::string&) {
       return d.substr(0, d.rfind('/')) + "/documents";
     },
     false, false, true},
};

TEST_F(WordFolderTest, IdentityTest) {
  MakeFolder(WordDocumentsPath() + "/wef");
  MakeFolder(root_ + "/someone/Library/Containers/com.microsoft.Word/Data/Documents");
  MakeLink(root_ + "/link", WordDocumentsPath());
  MakeLink(root_ + "/data-link", WordDocumentsPath().substr(0, WordDocumentsPath().rfind('/')));
  for (const IdentityCase& c : kIdentityCases) {
    const std::string path = c.path(WordDocumentsPath(), root_);
    bool expected = c.expected;
    if (c.made_by_the_test) {
      MakeFolder(path);
      expected = OneFolder(path, WordDocumentsPath());
    }
    EXPECT_EQ(IsWordDocuments(platform::FileURLWithPath(path, true)), expected)
        << c.name << ": " << path;
  }
  EXPECT_FALSE(IsWordDocuments(std::nullopt));
}

// Where only one side exists, nothing can be asked of the other's identity: the paths decide, as
// they are spelt once their links are resolved and they are standardised.
struct OneSideMissingCase {
  const char* name;
  bool word_documents_exists;
  std::string (*path)(const std::string& documents, const std::string& root);
  bool expected;
};

void PrintTo(const OneSideMissingCase& c, std::ostream* out) { *out << c.name; }

const OneSideMissingCase kOneSideMissingCases[] = {
    {"GivenMissingThroughAFolderThatIsNot", true,
     [](const std::string& d, const std::string&) { return d + "/missing/.."; }, true},
    {"GivenMissingBesideIt", true,
     [](const std::string& d, const std::string&) { return d + "-old"; }, false},
    {"WordsMissingGivenSpelledAlike", false,
     [](const std::string& d, const std::string&) { return d + "//./"; }, true},
    {"WordsMissingGivenAnotherFolder", false,
     [](const std::string&, const std::string& r) { return r + "/home"; }, false},
};

class OneSideMissingTest : public WordFolderTest,
                           public ::testing::WithParamInterface<OneSideMissingCase> {};

TEST_P(OneSideMissingTest, ThePathsDecide) {
  const OneSideMissingCase& c = GetParam();
  if (c.word_documents_exists) MakeFolder(WordDocumentsPath());
  const std::string path = c.path(WordDocumentsPath(), root_);
  EXPECT_EQ(IsWordDocuments(platform::FileURLWithPath(path, true)), c.expected) << path;
}

INSTANTIATE_TEST_SUITE_P(, OneSideMissingTest, ::testing::ValuesIn(kOneSideMissingCases),
                         CaseName<OneSideMissingCase>);

// Before Word's first start nothing of its container exists: paths are told apart as they are
// spelt, once standardised (a link to the folder would lead nowhere yet).
TEST_F(WordFolderTest, IdentityHoldsBeforeTheFolderExists) {
  ASSERT_FALSE(Exists(home_ + "/Library"));
  EXPECT_TRUE(IsWordDocuments(WordDocumentsURL()));
  for (const IdentityCase& c : kIdentityCases) {
    if (c.through_a_link) continue;
    const std::string path = c.path(WordDocumentsPath(), root_);
    EXPECT_EQ(IsWordDocuments(platform::FileURLWithPath(path, true)), c.expected)
        << c.name << ": " << path;
  }
}

TEST_F(WordFolderTest, IdentityFollowsAHomeReachedThroughALink) {
  MakeFolder(WordDocumentsPath());
  const std::string linked_home = root_ + "/home-link";
  MakeLink(linked_home, home_);
  setenv("HOME", linked_home.c_str(), 1);
  EXPECT_TRUE(IsWordDocuments(platform::FileURLWithPath(
      home_ + "/Library/Containers/com.microsoft.Word/Data/Documents", true)));
}

TEST_F(WordFolderTest, ManifestTargetStaysInsideTheGivenFolder) {
  MakeFolder(WordDocumentsPath());
  const std::string shortcut = tmp_ + "/Veloquin-Word-link";
  MakeLink(shortcut, WordDocumentsPath());
  const platform::FileURL target = ManifestTarget(platform::FileURLWithPath(shortcut, true));
  EXPECT_EQ(target.path,
            shortcut + "/wef/7b41f0c6-92e5-4d3a-b8f7-6c05a1e9d2f4.veloquin-word-addin.xml");
  EXPECT_FALSE(target.is_directory);
  EXPECT_EQ(ManifestTarget(WordDocumentsURL()).path, InstalledManifestPath());
}

}  // namespace
