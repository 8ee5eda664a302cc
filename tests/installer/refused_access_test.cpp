// The installer where the system refuses Word's folder with EPERM, as macOS refuses another
// team's app data (macOS 27 by default, 14 to 26 after "Don't Allow"): the way out instead of the
// bare failure alert, and a retry in the same run once the access is allowed.
#include <gtest/gtest.h>

#include "core/data_access_refusal.h"
#include "core/remembered_folder.h"
#include "doubles/way_out_script.h"
#include "installer/install.h"
#include "installer/install_fixture.h"
#include "support/refused_wef.h"

namespace {

class RefusedAccessTest : public RefusedWefTest<InstallTest> {
 protected:
  void SetUp() override {
    InstallTest::SetUp();
    if (IsSkipped()) return;
    MakeFolder(WordDocumentsPath() + "/wef");
    RefuseWef();
    Applications().running = 1;  // the completion dialog then has the one button "完成"
  }
};

const char kPicker[] = "安装 Veloquin 引用助手";
const char kWayOut[] = "macOS 阻止了访问 Word 的文件夹";

TEST_F(RefusedAccessTest, RetryingOnceTheAccessIsAllowedInstallsInTheSameRun) {
  if (MacOSMajorVersion() < 27) GTEST_SKIP() << "before macOS 27 only a relaunch asks again";
  ConfirmThenAnswerTheWayOut(platform::kAlertSecondButtonReturn, Allowing());

  EXPECT_EQ(Install(), 0);
  EXPECT_EQ(ShownTitles(), (std::vector<std::string>{kPicker, kWayOut, "安装完成"}));
  EXPECT_TRUE(Installed());
  EXPECT_TRUE(RecordsWritten());
  ExpectWordDocumentsRemembered();
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
  // The way out names this program as the system lists it.
  const platform::Alert& way_out = Dialogs().shown[1].alert;
  EXPECT_NE(way_out.informative_text.find(std::string("“") + kInstallerDisplayName + "”"),
            std::string::npos);
  EXPECT_EQ(way_out.buttons,
            DataAccessRefusedAlert(MacOSMajorVersion(), kInstallerDisplayName, "安装").buttons);
}

TEST_F(RefusedAccessTest, GivingUpFailsWithNothingInstalledAndNoFurtherAlert) {
  ConfirmThenAnswerTheWayOut(GiveUpOnTheWayOut());

  EXPECT_EQ(Install(), 1);
  EXPECT_EQ(ShownTitles(), (std::vector<std::string>{kPicker, kWayOut}));
  EXPECT_FALSE(Exists(InstalledManifestPath()));
  EXPECT_FALSE(RecordsWritten());
  EXPECT_FALSE(Bookmark());
  EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
}

TEST_F(RefusedAccessTest, ARetryStillRefusedShowsTheWayOutAgain) {
  if (MacOSMajorVersion() < 27) GTEST_SKIP() << "before macOS 27 only a relaunch asks again";
  ConfirmThenAnswerTheWayOut(platform::kAlertSecondButtonReturn);
  Dialogs().answers.push_back(PressButton(GiveUpOnTheWayOut()));

  EXPECT_EQ(Install(), 1);
  EXPECT_EQ(ShownTitles(), (std::vector<std::string>{kPicker, kWayOut, kWayOut}));
  EXPECT_FALSE(Exists(InstalledManifestPath()));
}

}  // namespace
