#include "core/folder_access_prompt.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "core/program_frame.h"
#include "core/word_folder.h"
#include "doubles/fake_dialogs.h"
#include "support/sandbox.h"
#include "support/security_scope_probe.h"

namespace {

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
  }
  return names;
}

class FolderAccessPromptTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    ResetDialogs();
    gFolderShortcut.reset();
    MakeFolder(WordDocumentsPath() + "/wef");
    WriteText(WordDocumentsPath() + "/keep.txt", "kept");
    Dialogs().activation_policy = platform::kActivationPolicyAccessory;
  }

  std::optional<platform::FileURL> Ask(const std::string& button = "安装") {
    return AskForFolderAccess(WordDocumentsURL(), button);
  }

  // The picker's starting folder, as the picker was given it.
  std::string StartingFolder() const { return Dialogs().shown.front().panel.directory->path; }
};

TEST_F(FolderAccessPromptTest, PickerShowsTheButtonTitleThreeTimesAndChoosesOneFolder) {
  for (const std::string button : {"安装", "卸载"}) {
    ResetDialogs();
    Ask(button);
    ASSERT_EQ(Dialogs().shown.size(), 1u);
    const ShownDialog& shown = Dialogs().shown.front();
    ASSERT_TRUE(shown.is_open_panel);
    EXPECT_EQ(shown.panel.title, button + " Veloquin 引用助手");
    EXPECT_EQ(shown.panel.message,
              "点击“" + button +
                  "”即可自动完成。macOS 要求确认一次对 Word 插件目录的访问，请保持当前位置。");
    EXPECT_EQ(shown.panel.prompt, button);
    EXPECT_TRUE(shown.panel.can_choose_directories);
    EXPECT_FALSE(shown.panel.can_choose_files);
    EXPECT_FALSE(shown.panel.allows_multiple_selection);
    EXPECT_FALSE(shown.panel.can_create_directories);
    EXPECT_EQ(shown.activation_policy, platform::kActivationPolicyRegular);
    EXPECT_TRUE(shown.activated);
  }
}

TEST_F(FolderAccessPromptTest, PickerStartsAtAFreshLinkToTheFolderRecordedOnlyAfterItCloses) {
  bool recorded_while_shown = true;
  std::string link_target;
  ScriptedAnswer answer = CancelPicker();
  answer.while_shown = [&] {
    recorded_while_shown = gFolderShortcut.has_value();
    link_target = LinkTarget(StartingFolder());
  };
  Dialogs().answers.push_back(answer);
  EXPECT_FALSE(Ask());

  const std::string start = StartingFolder();
  EXPECT_TRUE(std::regex_match(
      start, std::regex(tmp_ + "/Veloquin-Word-[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-"
                               "[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
      << start;
  EXPECT_FALSE(recorded_while_shown);
  EXPECT_EQ(link_target, WordDocumentsPath());
  ASSERT_TRUE(gFolderShortcut);
  EXPECT_EQ(gFolderShortcut->path, start);
  EXPECT_TRUE(IsLink(start));
}

TEST_F(FolderAccessPromptTest, ConfirmingWordDocumentsReturnsThePickersURLUnchanged) {
  // Pressing the button without moving: the picker reports the folder it shows, through the
  // shortcut; a picker may also report the folder by its own path.
  const struct {
    const char* name;
    ScriptedAnswer answer;
    bool through_link;
  } cases[] = {{"through the shortcut", ConfirmStartingFolder(), true},
               {"by its own path", ConfirmFolder(WordDocumentsPath()), false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDialogs();
    Dialogs().answers.push_back(c.answer);
    const auto result = Ask();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->path, c.through_link ? StartingFolder() : WordDocumentsPath());
    EXPECT_EQ(Dialogs().shown.size(), 1u);
    EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
    const bool started = platform::StartAccessingSecurityScopedResource(*result);
    if (SecurityScopesStart("access started on the confirmed folder")) {
      EXPECT_TRUE(started);
    }
    if (started) platform::StopAccessingSecurityScopedResource(*result);
  }
}

TEST_F(FolderAccessPromptTest, AnotherFolderIsRefusedWithAWarning) {
  MakeFolder(home_ + "/Elsewhere");
  const struct {
    const char* name;
    std::string path;
  } cases[] = {
      {"wef", WordDocumentsPath() + "/wef"},
      {"the home folder", home_},
      {"another folder", home_ + "/Elsewhere"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDialogs();
    Dialogs().answers.push_back(ConfirmFolder(c.path));
    EXPECT_FALSE(Ask());
    ASSERT_EQ(Dialogs().shown.size(), 2u);
    const platform::Alert& warning = Dialogs().shown[1].alert;
    EXPECT_EQ(warning.message_text, "目录不正确");
    EXPECT_EQ(warning.informative_text, "请不要切换目录，保持默认位置并重新运行。");
    EXPECT_EQ(warning.style, platform::kAlertStyleWarning);
    EXPECT_EQ(warning.buttons, std::vector<std::string>{"确定"});
  }
}

TEST_F(FolderAccessPromptTest, CancelOrNoURLGivesNothingWithoutAnAlert) {
  ScriptedAnswer confirmed_without_url = PressButton(platform::kModalResponseOK);
  ScriptedAnswer cancelled_with_url = ConfirmFolder(WordDocumentsPath());
  cancelled_with_url.response = platform::kModalResponseCancel;
  const ScriptedAnswer cases[] = {CancelPicker(), confirmed_without_url, cancelled_with_url};
  for (const ScriptedAnswer& answer : cases) {
    ResetDialogs();
    Dialogs().answers.push_back(answer);
    EXPECT_FALSE(Ask());
    EXPECT_EQ(Dialogs().shown.size(), 1u);
    EXPECT_TRUE(gFolderShortcut);
  }
}

TEST_F(FolderAccessPromptTest, CancelledPromptsLinkIsRemovedAtExitWithTheFolderUntouched) {
  static std::string button;
  button = "卸载";
  const int status = RunProgram(
      []() -> std::int32_t { return AskForFolderAccess(WordDocumentsURL(), button) ? 1 : 0; });
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Entries(tmp_).empty());
  EXPECT_EQ(ReadText(WordDocumentsPath() + "/keep.txt"), "kept");
  EXPECT_TRUE(Exists(WordDocumentsPath() + "/wef"));
}

TEST_F(FolderAccessPromptTest, WithoutALinkThePickerStartsAtTheFolderAndNothingIsDeleted) {
  // A file where the temporary folder should be: no link can be made there.
  const std::string not_a_folder = root_ + "/tmp-file";
  WriteText(not_a_folder, "x");
  setenv("TMPDIR", not_a_folder.c_str(), 1);

  const int status = RunProgram(
      []() -> std::int32_t { return AskForFolderAccess(WordDocumentsURL(), "安装") ? 1 : 0; });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(StartingFolder(), WordDocumentsPath());
  EXPECT_FALSE(gFolderShortcut);
  EXPECT_EQ(ReadText(not_a_folder), "x");
}

TEST_F(FolderAccessPromptTest, EveryPromptMakesItsOwnLink) {
  Ask();
  const std::string first = gFolderShortcut->path;
  ResetDialogs();
  Ask();
  EXPECT_NE(gFolderShortcut->path, first);
  EXPECT_TRUE(IsLink(first));
  EXPECT_TRUE(IsLink(gFolderShortcut->path));
}

}  // namespace
