// The uninstaller where the system refuses Word's folder with EPERM, as macOS refuses another
// team's app data: the way out instead of the bare failure alert, and a retry in the same run.
#include <gtest/gtest.h>

#include "core/data_access_refusal.h"
#include "doubles/way_out_script.h"
#include "support/refused_wef.h"
#include "uninstaller/uninstall_fixture.h"

namespace {

class RefusedRemovalTest : public RefusedWefTest<UninstallTest> {
 protected:
  void SetUp() override {
    UninstallTest::SetUp();
    Install();
    RefuseWef();
  }
};

const char kPicker[] = "卸载 Veloquin 引用助手";
const char kWayOut[] = "macOS 阻止了访问 Word 的文件夹";

TEST_F(RefusedRemovalTest, RetryingOnceTheAccessIsAllowedRemovesInTheSameRun) {
  if (MacOSMajorVersion() < 27) GTEST_SKIP() << "before macOS 27 only a relaunch asks again";
  ConfirmThenAnswerTheWayOut(platform::kAlertSecondButtonReturn, Allowing());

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
  ConfirmThenAnswerTheWayOut(GiveUpOnTheWayOut());

  EXPECT_EQ(Run(), 1);
  EXPECT_EQ(ShownTitles(), (std::vector<std::string>{kPicker, kWayOut}));
  EXPECT_EQ(ReadText(InstalledManifestPath()), "<OfficeApp/>");
}

}  // namespace
