// The dialogs where no display can be opened. GTK is set up once per process, so every dialog
// test lives here, and each one takes the displays away before anything touches GTK.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/dialogs.h"
#include "support/sandbox.h"

namespace {

class DialogsFallbackTest : public SandboxTest {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    SandboxTest::SetUp();
    platform::SetActivationPolicy(platform::kActivationPolicyAccessory);
    platform::FinishLaunching();
    platform::ActivateIgnoringOtherApps(true);
  }
};

// An alert is answered with the response it names for this case: its first button's unless it
// names another, such as the harmless second button of a dialog whose first button acts.
TEST_F(DialogsFallbackTest, AnAlertIsWrittenToStandardErrorAndAnsweredAsItNames) {
  const platform::Alert two_buttons{"无法安装加载项",
                                    "Word 的文件夹不可写。\nSecond line.",
                                    platform::kAlertStyleCritical,
                                    {"打开", "完成"}};
  platform::Alert naming_the_second = two_buttons;
  naming_the_second.response_without_display = platform::kAlertSecondButtonReturn;
  const struct {
    const char* name;
    platform::Alert alert;
    long answer;
    const char* answered;  // the button marked as answered, or none
  } cases[] = {
      {"two buttons", two_buttons, platform::kAlertFirstButtonReturn, "[打开] (answered)"},
      {"two buttons, the second named", naming_the_second, platform::kAlertSecondButtonReturn,
       "[完成] (answered)"},
      {"one button",
       {"Done", "", platform::kAlertStyleInformational, {"OK"}},
       platform::kAlertFirstButtonReturn,
       "[OK] (answered)"},
      {"no buttons",
       {"Nothing to press", "informative", platform::kAlertStyleWarning, {}},
       platform::kAlertFirstButtonReturn,
       nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    const long answer = platform::RunAlertModal(c.alert);
    const std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, c.answer);
    EXPECT_NE(written.find(c.alert.message_text), std::string::npos) << written;
    if (!c.alert.informative_text.empty()) {
      EXPECT_NE(written.find(c.alert.informative_text), std::string::npos) << written;
    }
    for (const std::string& button : c.alert.buttons) {
      EXPECT_NE(written.find("[" + button + "]"), std::string::npos) << written;
    }
    const auto marked = written.find("(answered)");
    if (c.answered == nullptr) {
      EXPECT_EQ(marked, std::string::npos) << written;
    } else {
      EXPECT_NE(written.find(c.answered), std::string::npos) << written;
      EXPECT_EQ(written.find("(answered)", marked + 1), std::string::npos) << written;
    }
  }
}

TEST_F(DialogsFallbackTest, TheFolderPickerIsWrittenToStandardErrorAndCancelled) {
  platform::OpenPanel panel;
  panel.title = "选择文件夹";
  panel.message = "请选择 Word 的文件夹，以便安装加载项。";
  panel.prompt = "授权";
  panel.directory = platform::FileURLWithPath(home_, true);
  panel.can_choose_directories = true;
  panel.can_choose_files = false;
  panel.can_create_directories = false;

  std::optional<platform::FileURL> url = platform::FileURLWithPath(root_, true);
  testing::internal::CaptureStderr();
  const long answer = platform::RunOpenPanelModal(panel, &url);
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, platform::kModalResponseCancel);
  EXPECT_FALSE(url);
  EXPECT_NE(written.find(panel.message), std::string::npos) << written;

  // The answer slot is optional.
  testing::internal::CaptureStderr();
  EXPECT_EQ(platform::RunOpenPanelModal(panel, nullptr), platform::kModalResponseCancel);
  testing::internal::GetCapturedStderr();
}

}  // namespace
