#include "core/data_access_refusal.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/program_frame.h"
#include "core/word_folder.h"
#include "doubles/fake_applications.h"
#include "doubles/fake_dialogs.h"
#include "doubles/way_out_script.h"
#include "platform/file_errors.h"
#include "support/sandbox.h"

namespace {

class DataAccessRefusalTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    ResetDialogs();
    ResetApplications();
    Dialogs().activation_policy = platform::kActivationPolicyAccessory;
    MakeFolder(WordDocumentsPath() + "/wef");
    if (MacOSMajorVersion() < 14) GTEST_SKIP() << "macOS before 14 guards no app data";
  }

  platform::FileURL Documents() const {
    return platform::FileURLWithPath(WordDocumentsPath(), true);
  }
  platform::Error Refused(const std::string& path) const {
    return platform::ErrorFromErrno(EPERM, platform::FileOperation::kWrite, path);
  }
};

TEST_F(DataAccessRefusalTest, OnlyAnEpermInsideWordsDocumentsFolderIsARefusal) {
  const std::string wef = WordDocumentsPath() + "/wef";
  const std::string shortcut = tmp_ + "/Veloquin-Word-shortcut";
  MakeLink(shortcut, WordDocumentsPath());
  MakeFolder(home_ + "/Elsewhere");
  platform::Error no_path = Refused(wef);
  no_path.file_path.clear();
  platform::Error other_domain = Refused(wef);
  other_domain.domain = "NSPOSIXErrorDomain";
  const struct {
    const char* name;
    std::string folder;
    platform::Error error;
    bool refused;
  } cases[] = {
      {"EPERM writing into wef", WordDocumentsPath(), Refused(wef + "/.m.xml.vq-abc123"), true},
      {"EPERM reading in the folder itself", WordDocumentsPath(),
       platform::ErrorFromErrno(EPERM, platform::FileOperation::kRead, WordDocumentsPath()), true},
      {"EPERM through the picker's shortcut", shortcut, Refused(shortcut + "/wef/m.xml"), true},
      {"EPERM naming no file", WordDocumentsPath(), no_path, true},
      {"EACCES: permission bits", WordDocumentsPath(),
       platform::ErrorFromErrno(EACCES, platform::FileOperation::kWrite, wef), false},
      {"EPERM outside the folder (the packaged manifest)", WordDocumentsPath(),
       Refused(home_ + "/installer.app/Contents/Resources/m.xml"), false},
      {"EPERM beside the folder, its name longer", WordDocumentsPath(),
       Refused(WordDocumentsPath() + "-old/wef"), false},
      {"EPERM in a folder that is not Word's", home_ + "/Elsewhere",
       Refused(home_ + "/Elsewhere/wef"), false},
      {"errno EPERM in another domain", WordDocumentsPath(), other_domain, false},
      {"the installer's own error", WordDocumentsPath(),
       platform::ErrorWithDomain("VeloquinInstaller", 2, "the copy differs"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MacOSRefusedDataAccess(platform::FileURLWithPath(c.folder, true), c.error),
              c.refused);
  }
}

TEST(DataAccessRefusedAlert, NamesThePlacesAsEachMacOSNamesThem) {
  const struct {
    int macos;
    std::vector<std::string> buttons;
    const char* pane;
    const char* settings_url;
  } cases[] = {
      {14,
       {"打开系统设置", "退出"},
       "“隐私与安全性”>“完全磁盘访问权限”",
       "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"},
      {26,
       {"打开系统设置", "退出"},
       "“隐私与安全性”>“完全磁盘访问权限”",
       "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"},
      {27,
       {"打开系统设置", "重试", "退出"},
       "“隐私与安全”>“文件与文件夹”",
       "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?"
       "Privacy_FilesAndFolders"},
      {28,
       {"打开系统设置", "重试", "退出"},
       "“隐私与安全”>“文件与文件夹”",
       "x-apple.systempreferences:com.apple.settings.PrivacySecurity.extension?"
       "Privacy_FilesAndFolders"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.macos);
    const platform::Alert alert =
        DataAccessRefusedAlert(c.macos, "Veloquin 引用助手卸载器", "卸载");
    EXPECT_EQ(alert.message_text, "macOS 阻止了访问 Word 的文件夹");
    EXPECT_EQ(alert.style, platform::kAlertStyleWarning);
    EXPECT_EQ(alert.buttons, c.buttons);
    // Unseen, it gives up: the last button.
    EXPECT_EQ(alert.response_without_display,
              platform::kAlertFirstButtonReturn + static_cast<long>(c.buttons.size()) - 1);
    const std::string& text = alert.informative_text;
    EXPECT_NE(text.find(std::string("“系统设置”>") + c.pane), std::string::npos) << text;
    EXPECT_NE(text.find("“Veloquin 引用助手卸载器”"), std::string::npos) << text;
    EXPECT_NE(text.find("无法卸载 Veloquin 引用助手"), std::string::npos) << text;
    EXPECT_EQ(PrivacySettingsURLs(c.macos).front(), c.settings_url);
  }
  // Only 27 and later have a switch to turn on; before, a relaunch asks again.
  EXPECT_NE(DataAccessRefusedAlert(27, "X", "安装").informative_text.find("“Microsoft Word”"),
            std::string::npos);
  EXPECT_NE(DataAccessRefusedAlert(26, "X", "安装").informative_text.find("点击“允许”"),
            std::string::npos);
}

// The user's answers to the way out, and what the loop does with each.
TEST_F(DataAccessRefusalTest, TheWayOutOpensTheSettingsRetriesAndGivesUpAsAsked) {
  const bool can_retry = MacOSMajorVersion() >= 27;
  const long give_up = GiveUpOnTheWayOut();
  const std::string wef = WordDocumentsPath() + "/wef";
  const platform::Error other =
      platform::ErrorFromErrno(ENOSPC, platform::FileOperation::kWrite, wef);
  struct Case {
    const char* name;
    std::vector<long> answers;
    std::vector<platform::Error> attempts;  // what each retry fails with; past the end it succeeds
    DataAccessOutcome outcome;
    std::size_t settings_opened;
    bool needs_retry;
  };
  const Case cases[] = {
      {"settings, then retry", {1000, 1001}, {}, DataAccessOutcome::kDone, 1, true},
      {"retry still refused, then give up",
       {1001, give_up},
       {Refused(wef)},
       DataAccessOutcome::kGaveUp,
       0,
       true},
      {"retry meets another failure", {1001}, {other}, DataAccessOutcome::kFailed, 0, true},
      {"give up at once", {give_up}, {}, DataAccessOutcome::kGaveUp, 0, false},
      {"settings twice, then give up",
       {1000, 1000, give_up},
       {},
       DataAccessOutcome::kGaveUp,
       2,
       false},
  };
  for (const Case& c : cases) {
    if (c.needs_retry && !can_retry) continue;
    SCOPED_TRACE(c.name);
    ResetDialogs();
    ResetApplications();
    for (long answer : c.answers) Dialogs().answers.push_back(PressButton(answer));
    std::size_t attempts = 0;
    platform::Error error = Refused(wef + "/m.xml");
    const DataAccessOutcome outcome = RetryWhileDataAccessRefused(
        Documents(), "Veloquin 引用助手安装器", "安装",
        [&](platform::Error* attempt_error) {
          EXPECT_TRUE(attempt_error->domain.empty()) << "each retry starts with no error";
          if (attempts < c.attempts.size()) {
            *attempt_error = c.attempts[attempts++];
            return false;
          }
          ++attempts;
          return true;
        },
        &error);
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(Dialogs().shown.size(), c.answers.size());
    EXPECT_EQ(Applications().opened_urls.size(), c.settings_opened);
    if (c.outcome == DataAccessOutcome::kFailed) {
      EXPECT_EQ(error.posix_errno, ENOSPC);
    }
    for (const ShownDialog& shown : Dialogs().shown) {
      EXPECT_EQ(shown.activation_policy, platform::kActivationPolicyRegular);
    }
  }
}

TEST_F(DataAccessRefusalTest, SettingsThatDoNotOpenAreTriedInTurnAndTheAlertComesBack) {
  Applications().open_url_succeeds = false;
  Dialogs().answers = {PressButton(1000), PressButton(GiveUpOnTheWayOut())};
  platform::Error error = Refused(WordDocumentsPath() + "/wef");
  EXPECT_EQ(RetryWhileDataAccessRefused(
                Documents(), "X", "安装", [](platform::Error*) { return true; }, &error),
            DataAccessOutcome::kGaveUp);
  EXPECT_EQ(Applications().opened_urls, PrivacySettingsURLs(MacOSMajorVersion()));
  EXPECT_EQ(Dialogs().shown.size(), 2u);
}

TEST_F(DataAccessRefusalTest, AnotherFailureShowsNoWayOut) {
  platform::Error error = platform::ErrorFromErrno(EACCES, platform::FileOperation::kWrite,
                                                   WordDocumentsPath() + "/wef");
  int attempts = 0;
  EXPECT_EQ(RetryWhileDataAccessRefused(
                Documents(), "X", "安装", [&](platform::Error*) { return ++attempts > 0; }, &error),
            DataAccessOutcome::kFailed);
  EXPECT_EQ(attempts, 0);
  EXPECT_TRUE(Dialogs().shown.empty());
  EXPECT_EQ(error.posix_errno, EACCES);
}

}  // namespace
