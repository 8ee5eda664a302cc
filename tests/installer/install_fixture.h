// The fixture of the install flow's tests: a sandbox home with Word installed (as the doubles
// see it), the packaged manifest in this test program's own bundle, and the dialog, application
// and clock doubles reset.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/program_frame.h"
#include "core/word_folder.h"
#include "doubles/fake_applications.h"
#include "doubles/fake_clock.h"
#include "doubles/fake_dialogs.h"
#include "installer/install_into_fixture.h"
#include "platform/bundle.h"
#include "platform/settings.h"
#include "support/sandbox.h"
#include "support/settings_file.h"

// This test program runs from its own bundle, whose Resources folder each test fills.
inline std::string ResourcePath() {
  return platform::MainBundleURL()->path + "/Contents/Resources/veloquin-word-addin.xml";
}

class InstallTest : public SandboxTest {
 protected:
  void SetUp() override {
    SandboxTest::SetUp();
    ResetDialogs();
    ResetApplications();
    ResetClock();
    gFolderShortcut.reset();
    Dialogs().activation_policy = platform::kActivationPolicyAccessory;
    ASSERT_TRUE(platform::MainBundleURL()) << "the installer tests must run from their bundle";
    std::filesystem::remove_all(ResourcePath());
    UsePackagedManifest(VELOQUIN_PACKAGED_MANIFEST);
    Applications().word_path = home_ + "/Applications/Microsoft Word.app";
  }

  void TearDown() override {
    std::filesystem::remove_all(ResourcePath());
    SandboxTest::TearDown();
  }

  static void UsePackagedManifest(const std::string& file) {
    std::filesystem::create_directories(std::filesystem::path(ResourcePath()).parent_path());
    std::filesystem::copy_file(file, ResourcePath(),
                               std::filesystem::copy_options::overwrite_existing);
  }

  static std::optional<platform::Bytes> Bookmark() {
    return platform::SettingsDataForKey(kFolderBookmark);
  }
  static bool RecordsWritten() {
    return platform::SettingsDataForKey("LastInstalledManifest").has_value() ||
           StoredDouble("LastInstallVerifiedAt").has_value();
  }
  bool Installed() const {
    return ReadBytes(InstalledManifestPath()) == ReadBytes(VELOQUIN_PACKAGED_MANIFEST);
  }
  // Word's first start: its Documents folder appears after `sleeps` one-second sleeps.
  void FolderAppearsAfterSleeps(int sleeps) {
    const std::string folder = WordDocumentsPath();
    Clock().after_sleep = [folder, sleeps](int count) {
      if (count == sleeps) MakeFolder(folder);
    };
  }
  // Makes the first attempt fail: a file stands where `wef` belongs.
  void BlockWef() { WriteText(WordDocumentsPath() + "/wef", "in the way"); }
  // The first attempt fails on `wef` and the user confirms the picker; with `cleared`, the file
  // in the way is gone by then, so that the retry can write.
  void ConfirmAfterABlockedFirstAttempt(bool cleared) {
    BlockWef();
    ScriptedAnswer confirm = ConfirmStartingFolder();
    const std::string wef = WordDocumentsPath() + "/wef";
    if (cleared) confirm.while_shown = [wef] { std::filesystem::remove(wef); };
    Dialogs().answers.push_back(confirm);
  }
  static const ShownDialog& Last() { return Dialogs().shown.back(); }
};
