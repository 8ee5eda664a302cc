// The fixture of the uninstall flow's tests: a sandbox home with Word's Documents folder and a
// key of the program's settings that no run may change, and the dialog and application doubles
// reset.
#pragma once

#include <filesystem>
#include <string>

#include "core/program_frame.h"
#include "core/word_folder.h"
#include "doubles/fake_applications.h"
#include "doubles/fake_dialogs.h"
#include "platform/url.h"
#include "support/sandbox.h"
#include "support/settings_file.h"
#include "uninstaller/uninstall.h"

class UninstallTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    ResetDialogs();
    ResetApplications();
    gFolderShortcut.reset();
    Dialogs().activation_policy = platform::kActivationPolicyAccessory;
    MakeFolder(WordDocumentsPath());
    StoreString("Unrelated", "kept");
  }

 public:
  void Install() const { WriteText(InstalledManifestPath(), "<OfficeApp/>"); }
  // Nothing can be removed at the manifest's path: the way to it runs through a link to itself
  // (ELOOP), which no privilege gets past.
  void BlockWef() const { MakeLink(WordDocumentsPath() + "/wef", "wef"); }
  // The first removal fails on `wef` and the picker gets `answer`; with `cleared`, the link in
  // the way is gone by then, so that the retry can remove.
  void AnswerAfterABlockedFirstAttempt(ScriptedAnswer answer, bool cleared) const {
    BlockWef();
    const std::string wef = WordDocumentsPath() + "/wef";
    if (cleared) answer.while_shown = [wef] { std::filesystem::remove(wef); };
    Dialogs().answers.push_back(answer);
  }

 protected:
  static const ShownDialog& Last() { return Dialogs().shown.back(); }

  // Runs the flow and checks what every run must leave alone.
  int Run() {
    const auto settings_before = SettingsSnapshot();
    const int status = Uninstall();
    EXPECT_EQ(SettingsSnapshot(), settings_before);
    EXPECT_EQ(platform::ActiveSecurityScopedAccessCountForTest(), 0);
    EXPECT_EQ(Applications().lookups, 0);
    EXPECT_EQ(Applications().opens, 0);
    return status;
  }
};
