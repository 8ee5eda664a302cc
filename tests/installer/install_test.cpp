#include "installer/install.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "core/program_frame.h"
#include "core/remembered_folder.h"
#include "core/word_folder.h"
#include "doubles/fake_applications.h"
#include "doubles/fake_clock.h"
#include "doubles/fake_dialogs.h"
#include "installer/install_fixture.h"
#include "platform/bundle.h"
#include "platform/settings.h"
#include "support/case_name.h"
#include "support/sandbox.h"
#include "support/security_scope_probe.h"
#include "support/settings_file.h"

namespace {

const char kRunningText[] =
    "Veloquin 引用助手已安装。\n\n"
    "请保存当前文档并完全退出、重新打开 Word，然后在顶部的“Veloquin”选项卡中打开“引用助手”。";
const char kNotRunningText[] =
    "Veloquin 引用助手已安装。打开 Word 后，在顶部的“Veloquin”选项卡中打开“引用助手”。";

TEST_F(InstallTest, WithoutWordOnlyTheWarningIsShown) {
  Applications().word_path.reset();
  std::filesystem::remove(ResourcePath());
  EXPECT_EQ(Install(), 1);
  ASSERT_EQ(ShownTitles(), std::vector<std::string>{"未找到 Microsoft Word"});
  EXPECT_EQ(Last().alert.informative_text,
            "请先安装 Microsoft Word 桌面版，打开一次 Word 后再运行本安装器。");
  EXPECT_EQ(Last().alert.style, platform::kAlertStyleWarning);
  EXPECT_FALSE(Exists(home_ + "/Library"));
  EXPECT_EQ(Applications().opens, 0);
}

// A copy of Word that could not be looked into (its Info.plist busy) is not "Word not found": the
// failure says why, and nothing is touched.
TEST_F(InstallTest, AWordThatCouldNotBeLookedIntoIsNotReportedMissing) {
  Applications().word_path.reset();
  const std::string reason = "无法打开文件“Microsoft Word.app/Contents/Info.plist”：暂时无法访问。";
  Applications().lookup_error = platform::ErrorWithDomain(platform::kCocoaErrorDomain,
                                                          platform::kFileReadUnknownError, reason);
  EXPECT_EQ(Install(), 1);
  ASSERT_EQ(ShownTitles(), std::vector<std::string>{"安装失败"});
  EXPECT_EQ(Last().alert.informative_text, reason);
  EXPECT_EQ(Last().alert.style, platform::kAlertStyleCritical);
  EXPECT_FALSE(Exists(home_ + "/Library"));
  EXPECT_EQ(Applications().opens, 0);
}

TEST_F(InstallTest, MissingPackagedManifestIsReportedBeforeAnythingIsTouched) {
  std::filesystem::remove(ResourcePath());
  EXPECT_EQ(Install(), 1);
  ASSERT_EQ(ShownTitles(), std::vector<std::string>{"安装失败"});
  EXPECT_EQ(Last().alert.informative_text, "安装包中缺少 Word 加载项清单，请重新下载安装器。");
  EXPECT_EQ(Last().alert.style, platform::kAlertStyleCritical);
  EXPECT_FALSE(Exists(home_ + "/Library"));
}

// Each lookup of a resource looks at the Resources folder as it is then: one that missed the
// manifest does not hide it once it is there, and one that found it does not outlive it.
TEST_F(InstallTest, EachResourceLookupSeesTheResourcesFolderAsItIsNow) {
  std::filesystem::remove(ResourcePath());
  EXPECT_FALSE(platform::MainBundleURLForResource("veloquin-word-addin", "xml"));
  UsePackagedManifest(VELOQUIN_PACKAGED_MANIFEST);
  const auto found = platform::MainBundleURLForResource("veloquin-word-addin", "xml");
  ASSERT_TRUE(found);
  EXPECT_EQ(platform::URLPath(*found), ResourcePath());
  EXPECT_FALSE(platform::MainBundleURLForResource("veloquin-word-addin", "plist"));
  std::filesystem::remove(ResourcePath());
  EXPECT_FALSE(platform::MainBundleURLForResource("veloquin-word-addin", "xml"));
}

// Whether Word runs, how the completion dialog is answered, and what follows.
struct CompletionCase {
  const char* name;
  std::size_t running;
  std::vector<ScriptedAnswer> answers;
  bool open_succeeds;
  std::vector<std::string> titles;
  std::vector<std::string> buttons;
  const char* text;
  int opens;
};

void PrintTo(const CompletionCase& c, std::ostream* out) { *out << c.name; }

const CompletionCase kCompletionCases[] = {
    {"WordRunning", 1, {}, true, {"安装完成"}, {"完成"}, kRunningText, 0},
    {"NotRunningDone",
     0,
     {PressButton(platform::kAlertSecondButtonReturn)},
     true,
     {"安装完成"},
     {"打开 Word", "完成"},
     kNotRunningText,
     0},
    {"NotRunningOpenWord",
     0,
     {PressButton(platform::kAlertFirstButtonReturn)},
     true,
     {"安装完成"},
     {"打开 Word", "完成"},
     kNotRunningText,
     1},
    {"NotRunningWordFailsToOpen",
     0,
     {PressButton(platform::kAlertFirstButtonReturn)},
     false,
     {"安装完成", "无法打开 Word"},
     {"打开 Word", "完成"},
     kNotRunningText,
     1},
    {"NotRunningDialogClosedOtherwise",
     0,
     {PressButton(0)},
     true,
     {"安装完成"},
     {"打开 Word", "完成"},
     kNotRunningText,
     0},
};

class CompletionDialogTest : public InstallTest,
                             public ::testing::WithParamInterface<CompletionCase> {};

TEST_P(CompletionDialogTest, CompletionDialogDependsOnWhetherWordRuns) {
  const CompletionCase& c = GetParam();
  MakeFolder(WordDocumentsPath());
  Applications().running = c.running;
  Applications().open_succeeds = c.open_succeeds;
  for (const ScriptedAnswer& answer : c.answers) Dialogs().answers.push_back(answer);

  EXPECT_EQ(Install(), 0);
  EXPECT_EQ(ShownTitles(), c.titles);
  const ShownDialog& completion = Dialogs().shown.front();
  EXPECT_EQ(completion.alert.informative_text, c.text);
  EXPECT_EQ(completion.alert.buttons, c.buttons);
  // Where no one can see it, the dialog ends as "完成" does, never by opening Word.
  const long unseen = completion.alert.response_without_display;
  ASSERT_GE(unseen, platform::kAlertFirstButtonReturn);
  ASSERT_LT(unseen - platform::kAlertFirstButtonReturn, static_cast<long>(c.buttons.size()));
  EXPECT_EQ(c.buttons[static_cast<std::size_t>(unseen - platform::kAlertFirstButtonReturn)],
            "完成");
  EXPECT_EQ(completion.alert.style, platform::kAlertStyleWarning);
  EXPECT_EQ(completion.activation_policy, platform::kActivationPolicyRegular);
  EXPECT_TRUE(completion.activated);
  EXPECT_EQ(Applications().opens, c.opens);
  // Word opened at the user's word comes to the front.
  EXPECT_EQ(Applications().opened_activating, std::vector<bool>(c.opens, true));
  if (c.titles.size() == 2) {
    EXPECT_EQ(Last().alert.informative_text, "请手动打开 Microsoft Word。");
    EXPECT_EQ(Last().alert.style, platform::kAlertStyleWarning);
  }
  EXPECT_TRUE(Installed());
  EXPECT_EQ(platform::SettingsDataForKey("LastInstalledManifest"),
            ReadBytes(VELOQUIN_PACKAGED_MANIFEST));
  EXPECT_EQ(StoredDouble("LastInstallVerifiedAt"), Clock().now);
  ExpectWordDocumentsRemembered();
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
}

INSTANTIATE_TEST_SUITE_P(, CompletionDialogTest, ::testing::ValuesIn(kCompletionCases),
                         CaseName<CompletionCase>);

// When Word's Documents folder appears during the wait for Word's first start.
struct FirstLaunchCase {
  const char* name;
  int appears_after_sleeps;  // 0: never
  int status;
  std::size_t sleeps;
};

void PrintTo(const FirstLaunchCase& c, std::ostream* out) { *out << c.name; }

const FirstLaunchCase kFirstLaunchCases[] = {
    {"ThirdPass", 2, 0, 2},
    {"DuringTheSleepThatCrossesTheDeadline", 16, 0, 16},
    {"Never", 0, 1, 16},
};

class FirstLaunchWaitTest : public InstallTest,
                            public ::testing::WithParamInterface<FirstLaunchCase> {};

TEST_P(FirstLaunchWaitTest, FirstLaunchWaitFindsTheFolderOrGivesUpAfterTheDeadline) {
  const FirstLaunchCase& c = GetParam();
  const double start = Clock().now;
  std::vector<int> policies_while_waiting;
  const std::string folder = WordDocumentsPath();
  Clock().after_sleep = [&, folder](int count) {
    policies_while_waiting.push_back(Dialogs().activation_policy);
    if (count == c.appears_after_sleeps) MakeFolder(folder);
  };

  EXPECT_EQ(Install(), c.status);
  // Word's first start leaves the front to the installer, for its next dialog.
  EXPECT_EQ(Applications().opened_activating, std::vector<bool>{false});
  EXPECT_EQ(Clock().sleeps.size(), c.sleeps);
  for (double seconds : Clock().sleeps) EXPECT_EQ(seconds, 1.0);
  for (int policy : policies_while_waiting) {
    EXPECT_EQ(policy, platform::kActivationPolicyAccessory);
  }
  if (c.status == 0) {
    // Word was started by the installer: the quit-and-reopen form.
    EXPECT_EQ(ShownTitles(), std::vector<std::string>{"安装完成"});
    EXPECT_EQ(Last().alert.buttons, std::vector<std::string>{"完成"});
    EXPECT_TRUE(Installed());
  } else {
    EXPECT_EQ(ShownTitles(), std::vector<std::string>{"未找到 Word"});
    EXPECT_EQ(Last().alert.informative_text,
              "没有检测到 Microsoft Word 的首次启动。请确认已安装 Word 桌面版，打开一次 Word "
              "后再运行本安装器。");
    EXPECT_EQ(Last().alert.style, platform::kAlertStyleWarning);
    EXPECT_GT(Clock().now - start, 15.0);
    EXPECT_FALSE(RecordsWritten());
    EXPECT_FALSE(Bookmark());
  }
}

INSTANTIATE_TEST_SUITE_P(, FirstLaunchWaitTest, ::testing::ValuesIn(kFirstLaunchCases),
                         CaseName<FirstLaunchCase>);

TEST_F(InstallTest, WordThatCannotBeOpenedForTheFirstStart) {
  Applications().open_succeeds = false;
  EXPECT_EQ(Install(), 1);
  EXPECT_EQ(ShownTitles(), std::vector<std::string>{"无法打开 Word"});
  EXPECT_EQ(Last().alert.informative_text, "请手动打开一次 Microsoft Word 后重新运行安装器。");
  EXPECT_EQ(Last().alert.style, platform::kAlertStyleWarning);
  EXPECT_TRUE(Clock().sleeps.empty());
  EXPECT_FALSE(RecordsWritten());
}

TEST_F(InstallTest, AFolderThatCannotBeExaminedIsNotWaitedFor) {
  // "Data" is a file: the Documents folder cannot be examined, but it is not missing.
  WriteText(home_ + "/Library/Containers/com.microsoft.Word/Data", "file");
  EXPECT_EQ(Install(), 0);
  EXPECT_EQ(Applications().opens, 0);
  EXPECT_TRUE(Clock().sleeps.empty());
  ASSERT_EQ(Dialogs().shown.size(), 1u);
  EXPECT_TRUE(Dialogs().shown.front().is_open_panel);
}

TEST_F(InstallTest, ALookupRefusedDuringWordsFirstStartEndsTheWaitAtOnce) {
  // Word's first start makes its container, but the way into it then fails for another reason
  // than a missing item: a loop of links here, a denied permission on a Mac whose user refused
  // the container prompt. No waiting mends that; the prompt after the first attempt may.
  const std::string data = home_ + "/Library/Containers/com.microsoft.Word/Data";
  Applications().on_open = [data] {
    MakeFolder(std::filesystem::path(data).parent_path());
    MakeLink(data, data);
  };
  EXPECT_EQ(Install(), 0);
  EXPECT_EQ(Applications().opens, 1);
  EXPECT_TRUE(Clock().sleeps.empty());
  EXPECT_EQ(ShownTitles(), std::vector<std::string>{"安装 Veloquin 引用助手"});
  EXPECT_FALSE(RecordsWritten());
}

// Why the first attempt fails, how the folder picker is answered, and what follows.
struct FailedAttemptCase {
  const char* name;
  bool invalid_manifest;
  std::vector<ScriptedAnswer> answers;
  int status;
  std::vector<std::string> titles;
  const char* failure_text;
  bool installed;
};

void PrintTo(const FailedAttemptCase& c, std::ostream* out) { *out << c.name; }

const FailedAttemptCase kFailedAttemptCases[] = {
    {"Cancelled", false, {CancelPicker()}, 0, {"安装 Veloquin 引用助手"}, nullptr, false},
    {"AnotherFolder",
     false,
     {ConfirmFolder("/")},
     0,
     {"安装 Veloquin 引用助手", "目录不正确"},
     nullptr,
     false},
    {"InvalidManifestConfirmed",
     true,
     {ConfirmStartingFolder()},
     1,
     {"安装 Veloquin 引用助手", "安装失败"},
     "安装包中的 Word 加载项清单无效，请重新下载。",
     false},
};

class FailedFirstAttemptTest : public InstallTest,
                               public ::testing::WithParamInterface<FailedAttemptCase> {};

TEST_P(FailedFirstAttemptTest, FailedFirstAttemptLeadsToThePromptAndOneRetry) {
  const FailedAttemptCase& c = GetParam();
  MakeFolder(WordDocumentsPath());
  if (c.invalid_manifest) {
    UsePackagedManifest(kFixtures + "upper-case-id.xml");
  } else {
    BlockWef();
  }
  for (const ScriptedAnswer& answer : c.answers) Dialogs().answers.push_back(answer);

  EXPECT_EQ(Install(), c.status);
  EXPECT_EQ(ShownTitles(), c.titles);
  const ShownDialog& picker = Dialogs().shown.front();
  EXPECT_EQ(picker.panel.prompt, "安装");
  if (c.failure_text != nullptr) {
    EXPECT_EQ(Last().alert.informative_text, c.failure_text);
    EXPECT_EQ(Last().alert.style, platform::kAlertStyleCritical);
  }
  EXPECT_FALSE(RecordsWritten());
  EXPECT_FALSE(Bookmark());
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
  EXPECT_TRUE(gFolderShortcut);
}

INSTANTIATE_TEST_SUITE_P(, FailedFirstAttemptTest, ::testing::ValuesIn(kFailedAttemptCases),
                         CaseName<FailedAttemptCase>);

TEST_F(InstallTest, OnlyTheRetrysErrorIsShown) {
  MakeFolder(WordDocumentsPath());
  BlockWef();
  // While the picker is up, the obstacle changes: a folder now stands where the manifest goes.
  ScriptedAnswer confirm = ConfirmStartingFolder();
  const std::string manifest_path = InstalledManifestPath();
  const std::string wef = WordDocumentsPath() + "/wef";
  confirm.while_shown = [wef, manifest_path] {
    std::filesystem::remove(wef);
    MakeFolder(manifest_path + "/occupied");
  };
  Dialogs().answers.push_back(confirm);

  EXPECT_EQ(Install(), 1);
  ASSERT_EQ(ShownTitles(), (std::vector<std::string>{"安装 Veloquin 引用助手", "安装失败"}));
  const std::string shown = Last().alert.informative_text;
  EXPECT_NE(shown.find("veloquin-word-addin.xml"), std::string::npos) << shown;
  // The first attempt failed on the `wef` folder itself, which the retry's error does not name.
  EXPECT_EQ(shown.find("/wef”"), std::string::npos) << shown;
  // Told with Word's folder, never through the shortcut, which is gone once the program exits.
  ASSERT_TRUE(gFolderShortcut);
  EXPECT_EQ(shown.find(gFolderShortcut->path), std::string::npos) << shown;
  EXPECT_TRUE(Exists(manifest_path + "/occupied"));
}

TEST_F(InstallTest, SuccessfulRetryRemembersTheChosenFolder) {
  MakeFolder(WordDocumentsPath());
  ConfirmAfterABlockedFirstAttempt(true);
  Applications().running = 1;

  EXPECT_EQ(Install(), 0);
  EXPECT_EQ(ShownTitles(), (std::vector<std::string>{"安装 Veloquin 引用助手", "安装完成"}));
  EXPECT_TRUE(Installed());
  EXPECT_TRUE(RecordsWritten());
  ExpectWordDocumentsRemembered();
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
}

TEST_F(InstallTest, ARememberedFolderIsTheTargetOfEveryStep) {
  if (!FolderCanBeRemembered()) GTEST_SKIP();
  // Home is reached through a link, so the remembered folder (recorded by its real path) and
  // the default folder are two spellings of the same folder.
  MakeFolder(WordDocumentsPath());
  RememberFolderAccess(WordDocumentsURL());
  const std::string linked_home = root_ + "/home-link";
  MakeLink(linked_home, home_);
  setenv("HOME", linked_home.c_str(), 1);
  ASSERT_NE(WordDocumentsURL().path, WordDocumentsPath());
  const auto remembered = RememberedFolder();
  ASSERT_TRUE(remembered);
  ASSERT_EQ(remembered->path, WordDocumentsPath());

  BlockWef();
  std::string offered;
  Dialogs().answers.push_back(CancelPickerNotingLinkTarget(&offered));

  EXPECT_EQ(Install(), 0);
  EXPECT_EQ(offered, WordDocumentsPath());
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
}

TEST_F(InstallTest, AFolderThatAppearsWhileWordIsOpenedIsFoundWithoutASleep) {
  const std::string folder = WordDocumentsPath();
  Applications().on_open = [folder] { MakeFolder(folder); };
  EXPECT_EQ(Install(), 0);
  EXPECT_EQ(Applications().opens, 1);
  EXPECT_TRUE(Clock().sleeps.empty());
  EXPECT_TRUE(Installed());
}

// Security-scoped access is held for an attempt and for the bookmark of the folder that served,
// and is over before any dialog is shown.
struct AccessCase {
  const char* name;
  bool remembered;      // a bookmark of Word's folder is stored beforehand
  bool stale;           // and the folder was made anew since
  bool first_fails;     // the first attempt finds a file where `wef` belongs
  bool retry_succeeds;  // the obstacle is gone once the picker is confirmed
  std::vector<std::string> titles;
  std::vector<bool> bookmarks_made_with_access;
};

void PrintTo(const AccessCase& c, std::ostream* out) { *out << c.name; }

const std::string kPicker = "安装 Veloquin 引用助手";

const AccessCase kAccessCases[] = {
    // The default folder carries no scope: its bookmark is made without access, by design.
    {"DefaultFolder", false, false, false, false, {"安装完成"}, {false}},
    {"RememberedFolder", true, false, false, false, {"安装完成"}, {true}},
    // The stale bookmark is refreshed while access is held, then the folder is remembered again.
    {"StaleRememberedFolder", true, true, false, false, {"安装完成"}, {true, true}},
    {"ChosenFolderOnTheRetry", false, false, true, true, {kPicker, "安装完成"}, {true}},
    {"RememberedFolderFailsAndTheRetryFails", true, false, true, false, {kPicker, "安装失败"}, {}},
};

class AccessTest : public InstallTest, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(AccessTest, AccessIsHeldForEachAttemptAndOverBeforeEveryDialog) {
  const AccessCase& c = GetParam();
  if (c.remembered && !FolderCanBeRemembered()) GTEST_SKIP();
  MakeFolder(WordDocumentsPath());
  if (c.remembered) RememberFolderAccess(WordDocumentsURL());
  if (c.stale) {
    std::filesystem::rename(WordDocumentsPath(), root_ + "/old-documents");
    MakeFolder(WordDocumentsPath());
  }
  if (c.first_fails) ConfirmAfterABlockedFirstAttempt(c.retry_succeeds);
  Applications().running = 1;
  platform::BookmarksMadeForTest().clear();

  Install();
  EXPECT_EQ(ShownTitles(), c.titles);
  for (const ShownDialog& dialog : Dialogs().shown) {
    EXPECT_EQ(dialog.active_accesses, 0) << "access still held while a dialog is shown";
  }
  std::vector<bool> made;
  for (const auto& bookmark : platform::BookmarksMadeForTest()) {
    EXPECT_EQ(bookmark.path, WordDocumentsPath());
    made.push_back(bookmark.access_active);
  }
  if (!ScopedBookmarksCanBeMade("bookmarks made while access is held")) {
    EXPECT_EQ(made, std::vector<bool>{});
  } else if (SecurityScopesStart("bookmarks made while access is held")) {
    EXPECT_EQ(made, c.bookmarks_made_with_access);
  } else {
    EXPECT_EQ(made.size(), c.bookmarks_made_with_access.size());
  }
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
}

INSTANTIATE_TEST_SUITE_P(, AccessTest, ::testing::ValuesIn(kAccessCases), CaseName<AccessCase>);

}  // namespace
