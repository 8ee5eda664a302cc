#include "uninstaller/uninstall.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "core/folder_access_prompt.h"
#include "core/program_frame.h"
#include "core/remembered_folder.h"
#include "core/word_folder.h"
#include "doubles/fake_applications.h"
#include "doubles/fake_dialogs.h"
#include "platform/settings.h"
#include "support/case_name.h"
#include "support/sandbox.h"
#include "support/security_scope_probe.h"
#include "support/settings_file.h"
#include "uninstaller/remove_from.h"
#include "uninstaller/uninstall_fixture.h"

namespace {

const char kRemovedText[] =
    "Veloquin 引用助手已从 Word 中移除，重新打开 Word 后生效。文档中已插入的引用文字会保留。";

TEST_F(UninstallTest, RemovesTheManifestAndKeepsWef) {
  Install();
  WriteText(WordDocumentsPath() + "/wef/other-addin.xml", "someone else's");
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(Exists(InstalledManifestPath()));
  EXPECT_EQ(ReadText(WordDocumentsPath() + "/wef/other-addin.xml"), "someone else's");
  ASSERT_EQ(ShownTitles(), std::vector<std::string>{"已卸载"});
  EXPECT_EQ(Last().alert.informative_text, kRemovedText);
  EXPECT_EQ(Last().alert.style, platform::kAlertStyleInformational);
  EXPECT_EQ(Last().alert.buttons, std::vector<std::string>{"确定"});
}

// Word's Documents folder arranged so that there is no manifest to remove.
struct NothingToRemoveCase {
  const char* name;
  void (*arrange)(const UninstallTest&);
  bool wef_checked;  // wef must still be there afterwards
};

void PrintTo(const NothingToRemoveCase& c, std::ostream* out) { *out << c.name; }

const NothingToRemoveCase kNothingToRemoveCases[] = {
    {"WefLeftEmpty", [](const UninstallTest& t) { MakeFolder(t.WordDocumentsPath() + "/wef"); },
     false},
    {"NoWef", [](const UninstallTest&) {}, false},
    {"NoWordFolderAtAll",
     [](const UninstallTest& t) { std::filesystem::remove_all(t.home_ + "/Library/Containers"); },
     false},
    // The way to the manifest runs through something that is not a folder: nothing can stand
    // there, as Foundation reports it (512 with ENOTDIR beneath).
    {"WefIsAFile", [](const UninstallTest& t) { WriteText(t.WordDocumentsPath() + "/wef", "x"); },
     true},
    {"WefIsAFifo",
     [](const UninstallTest& t) {
       ASSERT_EQ(mkfifo((t.WordDocumentsPath() + "/wef").c_str(), 0600), 0);
     },
     true},
    {"ASecondRun",
     [](const UninstallTest& t) {
       t.Install();
       Uninstall();
       ResetDialogs();
     },
     true},
};

class NothingToRemoveTest : public UninstallTest,
                            public ::testing::WithParamInterface<NothingToRemoveCase> {};

TEST_P(NothingToRemoveTest, NothingToRemoveCountsAsRemoved) {
  const NothingToRemoveCase& c = GetParam();
  c.arrange(*this);
  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ShownTitles(), std::vector<std::string>{"已卸载"});
  if (c.wef_checked) {
    EXPECT_TRUE(Exists(WordDocumentsPath() + "/wef"));
  }
}

INSTANTIATE_TEST_SUITE_P(, NothingToRemoveTest, ::testing::ValuesIn(kNothingToRemoveCases),
                         CaseName<NothingToRemoveCase>);

// How the folder picker is answered after a failed first removal, and what follows.
struct FailedRemovalCase {
  const char* name;
  ScriptedAnswer answer;
  bool unblock_while_shown;
  int status;
  std::vector<std::string> titles;
};

void PrintTo(const FailedRemovalCase& c, std::ostream* out) { *out << c.name; }

const FailedRemovalCase kFailedRemovalCases[] = {
    {"Cancelled", CancelPicker(), false, 0, {"卸载 Veloquin 引用助手"}},
    {"AnotherFolder", ConfirmFolder("/"), false, 0, {"卸载 Veloquin 引用助手", "目录不正确"}},
    {"RetrySucceeds", ConfirmStartingFolder(), true, 0, {"卸载 Veloquin 引用助手", "已卸载"}},
    {"RetryFails", ConfirmStartingFolder(), false, 1, {"卸载 Veloquin 引用助手", "卸载失败"}},
};

class FailedRemovalTest : public UninstallTest,
                          public ::testing::WithParamInterface<FailedRemovalCase> {};

TEST_P(FailedRemovalTest, AFailedRemovalLeadsToThePromptAndOneRetry) {
  const FailedRemovalCase& c = GetParam();
  AnswerAfterABlockedFirstAttempt(c.answer, c.unblock_while_shown);
  const std::string wef = WordDocumentsPath() + "/wef";

  EXPECT_EQ(Run(), c.status);
  EXPECT_EQ(ShownTitles(), c.titles);
  const ShownDialog& picker = Dialogs().shown.front();
  EXPECT_EQ(picker.panel.prompt, "卸载");
  EXPECT_TRUE(gFolderShortcut);
  if (c.status == 1) {
    EXPECT_EQ(Last().alert.style, platform::kAlertStyleCritical);
    // The retry's own error, as the platform describes it removing through the confirmed folder,
    // told with Word's folder: the shortcut it went through is gone once the program exits.
    platform::Error retry;
    EXPECT_FALSE(RemoveFrom(*gFolderShortcut, &retry));
    const std::string& shown = Last().alert.informative_text;
    EXPECT_EQ(shown, ErrorToldWithFolder(retry, *gFolderShortcut, WordDocumentsURL()).description);
    EXPECT_EQ(shown.find(gFolderShortcut->path), std::string::npos) << shown;
  }
  if (!c.unblock_while_shown) {
    EXPECT_TRUE(IsLink(wef));
  }
}

INSTANTIATE_TEST_SUITE_P(, FailedRemovalTest, ::testing::ValuesIn(kFailedRemovalCases),
                         CaseName<FailedRemovalCase>);

TEST_F(UninstallTest, ARememberedFolderServesTheFirstAttemptButThePromptOffersTheDefault) {
  if (!ScopedBookmarksCanBeMade("a case that starts from a remembered folder")) GTEST_SKIP();
  // Home is reached through a link: the remembered folder (recorded by its real path) and
  // Word's Documents folder as the flow computes it are two spellings of one folder.
  RememberFolderAccess(WordDocumentsURL());
  const std::string linked_home = root_ + "/home-link";
  MakeLink(linked_home, home_);
  setenv("HOME", linked_home.c_str(), 1);
  const auto remembered = RememberedFolder();
  ASSERT_TRUE(remembered);
  ASSERT_EQ(remembered->path, WordDocumentsPath());
  ASSERT_NE(WordDocumentsURL().path, WordDocumentsPath());

  BlockWef();
  std::string offered;
  Dialogs().answers.push_back(CancelPickerNotingLinkTarget(&offered));

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(offered, WordDocumentsURL().path);
  EXPECT_TRUE(platform::SettingsDataForKey(kFolderBookmark));
}

TEST_F(UninstallTest, RemoveFromReportsOnlyRealFailures) {
  platform::Error error;
  EXPECT_TRUE(RemoveFrom(WordDocumentsURL(), &error));
  EXPECT_TRUE(error.domain.empty());
  Install();
  EXPECT_TRUE(RemoveFrom(WordDocumentsURL(), nullptr));
  EXPECT_FALSE(Exists(InstalledManifestPath()));

  std::filesystem::remove(WordDocumentsPath() + "/wef");
  BlockWef();
  EXPECT_FALSE(RemoveFrom(WordDocumentsURL(), &error));
  EXPECT_EQ(error.domain, platform::kCocoaErrorDomain);
  EXPECT_NE(error.code, platform::kFileNoSuchFileError);
  EXPECT_FALSE(RemoveFrom(WordDocumentsURL(), nullptr));
}

// Access to the remembered folder, and to the folder confirmed in the picker, is over before any
// dialog is shown; the flow makes no bookmark of its own.
struct AccessCase {
  const char* name;
  bool first_fails;
  ScriptedAnswer answer;
  bool unblock_while_shown;
  std::vector<std::string> titles;
};

void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.name; }

const AccessCase kAccessCases[] = {
    {"RememberedFolderServes", false, {}, false, {"已卸载"}},
    {"RetrySucceeds", true, ConfirmStartingFolder(), true, {"卸载 Veloquin 引用助手", "已卸载"}},
    {"RetryFails", true, ConfirmStartingFolder(), false, {"卸载 Veloquin 引用助手", "卸载失败"}},
    {"PickerCancelled", true, CancelPicker(), false, {"卸载 Veloquin 引用助手"}},
};

class AccessTest : public UninstallTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(AccessTest, AccessIsOverBeforeEveryDialog) {
  if (!ScopedBookmarksCanBeMade("a case that starts from a remembered folder")) GTEST_SKIP();
  const AccessCase& c = GetParam();
  RememberFolderAccess(WordDocumentsURL());
  ASSERT_TRUE(RememberedFolder());
  if (c.first_fails) {
    AnswerAfterABlockedFirstAttempt(c.answer, c.unblock_while_shown);
  } else {
    Install();
  }
  platform::BookmarksMadeForTest().clear();

  Run();
  EXPECT_EQ(ShownTitles(), c.titles);
  for (const ShownDialog& dialog : Dialogs().shown) {
    EXPECT_EQ(dialog.active_accesses, 0) << "access still held while a dialog is shown";
  }
  EXPECT_TRUE(platform::BookmarksMadeForTest().empty());
}

INSTANTIATE_TEST_SUITE_P(, AccessTest, ::testing::ValuesIn(kAccessCases), CaseName<AccessCase>);

}  // namespace
