// The fixture of the install flow's tests: a sandbox home with Word installed (as the doubles
// see it), the packaged manifest in this test program's own bundle, and the dialog, application
// and clock doubles reset.
//
// The bundle carries the packaged manifest from the build, as the installer's does, and on a Mac
// it is signed after that: the signature seals every file in it, so a file added or changed inside
// it afterwards breaks the seal, and a broken seal can cost the program what Foundation grants to
// signed code alone (its security-scoped bookmarks). A case leaves the manifest as it found it
// unless it is about another one; the few that are (a missing or invalid manifest) make no
// bookmark, and the manifest's sealed bytes are back when each case ends.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/program_frame.h"
#include "core/remembered_folder.h"
#include "core/word_folder.h"
#include "doubles/fake_applications.h"
#include "doubles/fake_clock.h"
#include "doubles/fake_dialogs.h"
#include "installer/install_into_fixture.h"
#include "platform/bundle.h"
#include "platform/settings.h"
#include "support/sandbox.h"
#include "support/security_scope_probe.h"
#include "support/settings_file.h"

// This test program runs from its own bundle, whose Resources folder holds the packaged manifest.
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
    RestorePackagedManifest();
    Applications().word_path = home_ + "/Applications/Microsoft Word.app";
  }

  void TearDown() override {
    RestorePackagedManifest();
    SandboxTest::TearDown();
  }

  // The packaged manifest as the build put it, written only when it is not: the same bytes are
  // what the seal holds.
  static void RestorePackagedManifest() {
    std::error_code ignored;
    if (std::filesystem::is_regular_file(
            std::filesystem::symlink_status(ResourcePath(), ignored)) &&
        ReadBytes(ResourcePath()) == ReadBytes(VELOQUIN_PACKAGED_MANIFEST)) {
      return;
    }
    std::filesystem::remove_all(ResourcePath());
    UsePackagedManifest(VELOQUIN_PACKAGED_MANIFEST);
  }
  static void UsePackagedManifest(const std::string& file) {
    std::filesystem::create_directories(std::filesystem::path(ResourcePath()).parent_path());
    std::filesystem::copy_file(file, ResourcePath(),
                               std::filesystem::copy_options::overwrite_existing);
  }

  static std::optional<platform::Bytes> Bookmark() {
    return platform::SettingsDataForKey(kFolderBookmark);
  }
  // After a successful install, Word's Documents folder is remembered; where no security-scoped
  // bookmark can be made (macOS 26, outside the App Sandbox), nothing is.
  static void ExpectWordDocumentsRemembered() {
    if (ScopedBookmarksCanBeMade("the folder remembered after the install")) {
      ASSERT_TRUE(Bookmark());
      EXPECT_TRUE(IsWordDocuments(RememberedFolder()));
    } else {
      EXPECT_FALSE(Bookmark());
      EXPECT_FALSE(RememberedFolder());
    }
  }
  // A case that starts from a remembered folder, passed over where none can be remembered.
  static bool FolderCanBeRemembered() {
    return ScopedBookmarksCanBeMade("a case that starts from a remembered folder");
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
