// The built programs, run as processes without a display: each dialog goes to standard error and
// is answered at once, so a run never waits for a person.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/linux/property_list.h"
#include "support/case_name.h"
#include "support/process.h"
#include "support/sandbox.h"
#include "support/simulated_word.h"

namespace {

class ProgramsTest : public SandboxTest {
 protected:
  ProcessOutcome Run(const std::string& program, const std::vector<std::string>& args = {}) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessOutcome outcome =
        RunProcess(argv, SandboxEnvironment(home_, tmp_), root_ + "/stderr.txt");
    EXPECT_FALSE(outcome.timed_out) << program << " did not end";
    return outcome;
  }
};

// A program, started with or without Word and with some arguments, and how its run ends.
struct ExitStatusCase {
  const char* name;
  const char* program;
  bool with_word;
  std::vector<std::string> args;
  int status;
  const char* shown;
};

void PrintTo(const ExitStatusCase& c, std::ostream* out) { *out << c.name; }

const ExitStatusCase kExitStatusCases[] = {
    {"InstallerWithoutWord", VELOQUIN_INSTALLER, false, {}, 1, "未找到 Microsoft Word"},
    {"InstallerWithoutWordArguments",
     VELOQUIN_INSTALLER,
     false,
     {"--uninstall", "-psn_0_1234", "/tmp"},
     1,
     "未找到 Microsoft Word"},
    {"InstallerWithWord", VELOQUIN_INSTALLER, true, {}, 0, "安装完成"},
    {"Uninstaller", VELOQUIN_UNINSTALLER, false, {}, 0, "已卸载"},
    {"UninstallerArguments", VELOQUIN_UNINSTALLER, false, {"--help"}, 0, "已卸载"},
};

class ExitStatusTest : public ProgramsTest, public ::testing::WithParamInterface<ExitStatusCase> {};

TEST_P(ExitStatusTest, ExitStatusIsTheFlowsWhateverTheArguments) {
  const ExitStatusCase& c = GetParam();
  if (c.with_word) {
    MakeWordBundle(home_);
    MakeFolder(WordDocumentsPath());
  }
  const ProcessOutcome outcome = Run(c.program, c.args);
  EXPECT_EQ(outcome.status, c.status);
  EXPECT_NE(outcome.err.find(c.shown), std::string::npos) << outcome.err;
}

INSTANTIATE_TEST_SUITE_P(, ExitStatusTest, ::testing::ValuesIn(kExitStatusCases),
                         CaseName<ExitStatusCase>);

TEST_F(ProgramsTest, InstallerBundlePlacesTheManifestAndTheUninstallerRemovesIt) {
  MakeWordBundle(home_);
  MakeFolder(WordDocumentsPath());
  ASSERT_EQ(Run(VELOQUIN_INSTALLER).status, 0);
  EXPECT_EQ(ReadBytes(InstalledManifestPath()), ReadBytes(VELOQUIN_PACKAGED_MANIFEST));
  EXPECT_TRUE(Exists(home_ + "/Library/Preferences/com.veloquin.WordAddin.Installer.plist"));

  ASSERT_EQ(Run(VELOQUIN_UNINSTALLER).status, 0);
  EXPECT_FALSE(Exists(InstalledManifestPath()));
  EXPECT_TRUE(Exists(WordDocumentsPath() + "/wef"));
}

TEST_F(ProgramsTest, FailedPlacementWithoutADisplayEndsAtTheCancelledPicker) {
  MakeWordBundle(home_);
  WriteText(WordDocumentsPath() + "/wef", "in the way");
  const ProcessOutcome outcome = Run(VELOQUIN_INSTALLER);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.err.find("安装 Veloquin 引用助手"), std::string::npos) << outcome.err;
  // The folder shortcut made for the picker is gone with the program.
  EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}

// A copy of the installer bundle whose identity names a path. The identity names the settings
// file, so such an identity gives way to the executable's name: the settings stay in
// ~/Library/Preferences, and nothing is written where the path would lead.
struct PathIdentityCase {
  const char* name;
  const char* identifier;
};

void PrintTo(const PathIdentityCase& c, std::ostream* out) { *out << c.name; }

const PathIdentityCase kPathIdentityCases[] = {
    {"BesideHome", "../../../Escaped"},
    {"IntoLibrary", "../Escaped"},
    {"IntoAFolderOfItsOwn", "Nested/Escaped"},
};

class PathIdentityTest : public ProgramsTest,
                         public ::testing::WithParamInterface<PathIdentityCase> {};

TEST_P(PathIdentityTest, SettingsAreNamedAfterTheExecutableInstead) {
  namespace fs = std::filesystem;
  MakeWordBundle(home_);
  MakeFolder(WordDocumentsPath());
  const std::string bundle = root_ + "/installer.app";
  fs::copy(fs::path(VELOQUIN_INSTALLER).parent_path().parent_path().parent_path(), bundle,
           fs::copy_options::recursive);
  std::string info = ReadText(bundle + "/Contents/Info.plist");
  const std::string identity = "<string>com.veloquin.WordAddin.Installer</string>";
  const auto at = info.find(identity);
  ASSERT_NE(at, std::string::npos) << info;
  info.replace(at, identity.size(), "<string>" + std::string(GetParam().identifier) + "</string>");
  WriteText(bundle + "/Contents/Info.plist", info);

  ASSERT_EQ(Run(bundle + "/Contents/MacOS/installer").status, 0);
  std::vector<std::string> preferences;
  for (const auto& entry : fs::directory_iterator(home_ + "/Library/Preferences")) {
    preferences.push_back(entry.path().filename().string());
  }
  EXPECT_EQ(preferences, std::vector<std::string>{"installer.plist"});
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    EXPECT_EQ(entry.path().filename().string().find("Escaped"), std::string::npos) << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(, PathIdentityTest, ::testing::ValuesIn(kPathIdentityCases),
                         CaseName<PathIdentityCase>);

// What macOS reads in the bundles' Info.plist before any of our code runs.
TEST(ProgramBundlesTest, DeclareWhatMacOSNeedsBeforeTheProgramRuns) {
  for (const std::string executable : {VELOQUIN_INSTALLER, VELOQUIN_UNINSTALLER}) {
    SCOPED_TRACE(executable);
    const std::string contents = std::filesystem::path(executable).parent_path().parent_path();
    const auto bytes = ReadBytes(contents + "/Info.plist");
    ASSERT_TRUE(bytes);
    const auto info = platform::ParsePropertyList(*bytes);
    ASSERT_TRUE(info);
    const auto string = [&](const char* key) {
      const auto* value =
          platform::FindPlistValueOfKind(*info, key, platform::PlistValue::Kind::kString);
      return value != nullptr ? value->text : std::string();
    };
    const auto element = [&](const char* key) {
      const auto* value =
          platform::FindPlistValueOfKind(*info, key, platform::PlistValue::Kind::kOther);
      return value != nullptr ? value->xml : std::string();
    };
    // No Dock icon before the first dialog; sharp text on Retina screens.
    EXPECT_EQ(element("LSUIElement"), "<true/>");
    EXPECT_EQ(element("NSHighResolutionCapable"), "<true/>");
    EXPECT_EQ(string("NSPrincipalClass"), "NSApplication");
    // The purpose shown when the program touches Word's container, in the programs' language.
    EXPECT_NE(string("NSAppDataUsageDescription").find("Microsoft Word 的文件夹"),
              std::string::npos);
    // Foundation describes errors in Simplified Chinese.
    EXPECT_EQ(string("CFBundleDevelopmentRegion"), "zh-Hans");
    EXPECT_NE(element("CFBundleLocalizations").find("<string>zh-Hans</string>"), std::string::npos);
    EXPECT_EQ(string("LSMinimumSystemVersion"), VELOQUIN_DEPLOYMENT_TARGET);
  }
}

TEST_F(ProgramsTest, ALookupRefusedAtWordsFirstStartLeadsToThePromptAtOnce) {
  // Word makes its container on its first start and every lookup inside it is then denied, as
  // for a user who refused the program access to Word's data: the installer offers the prompt
  // at once rather than waiting for a folder it cannot see.
  InstallSimulatedWord(home_,
                       "<key>VeloquinFolderDelay</key><string>0</string>"
                       "<key>VeloquinDataFolderMode</key><string>000</string>");
  const std::string bundle = root_ + "/installer.app";
  std::filesystem::copy(
      std::filesystem::path(VELOQUIN_INSTALLER).parent_path().parent_path().parent_path(), bundle,
      std::filesystem::copy_options::recursive);
  const auto user = UnprivilegedUser();
  if (user) HandOver(root_, *user);

  const ProcessOutcome outcome =
      RunProcess({bundle + "/Contents/MacOS/installer"}, SandboxEnvironment(home_, tmp_),
                 root_ + "/stderr.txt", 30, user);
  EXPECT_EQ(StopSimulatedWord(home_), 1);
  EXPECT_FALSE(outcome.timed_out);
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_NE(outcome.err.find("[folder picker] 安装 Veloquin 引用助手"), std::string::npos)
      << outcome.err;
  EXPECT_EQ(outcome.err.find("未找到 Word"), std::string::npos) << outcome.err;
}

}  // namespace
