// The built programs, run as processes without a display: each dialog goes to standard error and
// is answered at once, so a run never waits for a person.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/process.h"
#include "support/sandbox.h"

namespace {

// Each case of a parameterised test reports under its own name.
template <class Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  return info.param.name;
}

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

}  // namespace
