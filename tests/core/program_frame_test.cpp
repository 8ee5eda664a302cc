#include "core/program_frame.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "doubles/fake_dialogs.h"
#include "support/sandbox.h"

namespace {

class ProgramFrameTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    ResetDialogs();
    gFolderShortcut.reset();
  }
};

// The flows under test; each is a plain function, as RunProgram takes.
std::string gLink;
int gPolicyDuringFlow = -2;
bool gLaunchedDuringFlow = false;

std::int32_t NoteStateAndReturnOne() {
  gPolicyDuringFlow = Dialogs().activation_policy;
  gLaunchedDuringFlow = Dialogs().launched;
  return 1;
}
std::int32_t ReturnZero() { return 0; }
std::int32_t RecordShortcut() {
  gFolderShortcut = platform::FileURLWithPath(gLink, true);
  return 1;
}
std::int32_t RecordShortcutAndDeleteIt() {
  RecordShortcut();
  unlink(gLink.c_str());
  return 0;
}

TEST_F(ProgramFrameTest, ReturnsTheFlowsStatusFromAnInvisibleLaunchedApplication) {
  EXPECT_EQ(RunProgram(NoteStateAndReturnOne), 1);
  EXPECT_EQ(gPolicyDuringFlow, platform::kActivationPolicyAccessory);
  EXPECT_TRUE(gLaunchedDuringFlow);
  EXPECT_EQ(RunProgram(ReturnZero), 0);
  EXPECT_TRUE(Dialogs().shown.empty());
}

TEST_F(ProgramFrameTest, DeletesTheFolderShortcutButNotWhatItPointsTo) {
  const std::string folder = home_ + "/folder";
  WriteText(folder + "/keep.txt", "kept");
  gLink = tmp_ + "/Veloquin-Word-TEST";
  MakeLink(gLink, folder);

  EXPECT_EQ(RunProgram(RecordShortcut), 1);
  EXPECT_FALSE(Exists(gLink));
  EXPECT_EQ(ReadText(folder + "/keep.txt"), "kept");
}

TEST_F(ProgramFrameTest, AShortcutAlreadyGoneLeavesTheStatusAlone) {
  const std::string folder = home_ + "/folder";
  MakeFolder(folder);
  gLink = tmp_ + "/Veloquin-Word-TEST";
  MakeLink(gLink, folder);

  EXPECT_EQ(RunProgram(RecordShortcutAndDeleteIt), 0);
  EXPECT_TRUE(Exists(folder));
}

// While the picker was up, the shortcut was replaced: whatever stands there at exit is not ours.
std::int32_t RecordShortcutAndReplaceIt() {
  RecordShortcut();
  unlink(gLink.c_str());
  if (gLink.ends_with("folder")) {
    WriteText(gLink + "/someone's.txt", "kept");
  } else {
    WriteText(gLink, "kept");
  }
  return 0;
}

TEST_F(ProgramFrameTest, WhatReplacedTheFolderShortcutIsLeftAlone) {
  const std::string folder = home_ + "/folder";
  MakeFolder(folder);
  for (const std::string replaced_by : {"folder", "file"}) {
    SCOPED_TRACE(replaced_by);
    gLink = tmp_ + "/Veloquin-Word-" + replaced_by;
    MakeLink(gLink, folder);
    EXPECT_EQ(RunProgram(RecordShortcutAndReplaceIt), 0);
    const std::string kept = replaced_by == "folder" ? gLink + "/someone's.txt" : gLink;
    EXPECT_EQ(ReadText(kept), "kept");
  }
}

TEST_F(ProgramFrameTest, ShowAlertHasOneOkButtonAndComesToTheFront) {
  const struct {
    unsigned style;
  } cases[] = {{platform::kAlertStyleWarning},
               {platform::kAlertStyleInformational},
               {platform::kAlertStyleCritical}};
  for (const auto& c : cases) {
    ResetDialogs();
    Dialogs().activation_policy = platform::kActivationPolicyAccessory;
    ShowAlert("标题", "正文", c.style);
    ASSERT_EQ(Dialogs().shown.size(), 1u);
    const ShownDialog& shown = Dialogs().shown.front();
    EXPECT_EQ(shown.alert.message_text, "标题");
    EXPECT_EQ(shown.alert.informative_text, "正文");
    EXPECT_EQ(shown.alert.style, c.style);
    EXPECT_EQ(shown.alert.buttons, std::vector<std::string>{"确定"});
    EXPECT_EQ(shown.activation_policy, platform::kActivationPolicyRegular);
    EXPECT_TRUE(shown.activated);
  }
}

}  // namespace
