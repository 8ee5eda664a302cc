// The uninstaller where the system refuses Word's folder with EPERM, as macOS refuses another
// team's app data: the way out instead of the bare failure alert, and a retry in the same run.
#include <gtest/gtest.h>

#include <memory>

#include "core/data_access_refusal.h"
#include "core/program_frame.h"
#include "core/word_folder.h"
#include "doubles/fake_applications.h"
#include "doubles/fake_dialogs.h"
#include "support/immutable_item.h"
#include "support/sandbox.h"
#include "support/settings_file.h"
#include "uninstaller/uninstall.h"

namespace {

class RefusedRemovalTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    ResetDialogs();
    ResetApplications();
    gFolderShortcut.reset();
    Dialogs().activation_policy = platform::kActivationPolicyAccessory;
    if (MacOSMajorVersion() < 14) GTEST_SKIP() << "macOS before 14 refuses no app data";
    WriteText(InstalledManifestPath(), "<OfficeApp/>");
    refusal_ = std::make_unique<ImmutableItem>(WordDocumentsPath() + "/wef");
    if (!refusal_->made()) GTEST_SKIP() << refusal_->why_not();
  }

  void ConfirmThenAnswerTheWayOut(long answer, bool lifted) {
    ImmutableItem* refusal = refusal_.get();
    Dialogs().answers = {ConfirmStartingFolder(), PressButton(answer)};
    if (lifted) Dialogs().answers.back().while_shown = [refusal] { refusal->Lift(); };
  }

  int Run() {
    const auto settings_before = SettingsSnapshot();
    const int status = Uninstall();
    EXPECT_EQ(SettingsSnapshot(), settings_before);
    EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
    return status;
  }

  std::unique_ptr<ImmutableItem> refusal_;
};

const char kPicker[] = "卸载 Veloquin 引用助手";
const char kWayOut[] = "macOS 阻止了访问 Word 的文件夹";

TEST_F(RefusedRemovalTest, RetryingOnceTheAccessIsAllowedRemovesInTheSameRun) {
  if (MacOSMajorVersion() < 27) GTEST_SKIP() << "before macOS 27 only a relaunch asks again";
  ConfirmThenAnswerTheWayOut(platform::kAlertSecondButtonReturn, true);

  EXPECT_EQ(Run(), 0);
  EXPECT_EQ(ShownTitles(), (std::vector<std::string>{kPicker, kWayOut, "已卸载"}));
  EXPECT_FALSE(Exists(InstalledManifestPath()));
  EXPECT_TRUE(Exists(WordDocumentsPath() + "/wef"));
  const platform::Alert& way_out = Dialogs().shown[1].alert;
  EXPECT_NE(way_out.informative_text.find(std::string("“") + kUninstallerDisplayName + "”"),
            std::string::npos);
  EXPECT_NE(way_out.informative_text.find("无法卸载"), std::string::npos);
}

TEST_F(RefusedRemovalTest, GivingUpFailsWithTheManifestInPlace) {
  ConfirmThenAnswerTheWayOut(MacOSMajorVersion() >= 27 ? 1002 : 1001, false);

  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(ShownTitles(), (std::vector<std::string>{kPicker, kWayOut}));
  EXPECT_EQ(ReadText(InstalledManifestPath()), "<OfficeApp/>");
}

}  // namespace
