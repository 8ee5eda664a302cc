// The built programs, run as processes without a display: each dialog goes to standard error and
// is answered at once, so a run never waits for a person.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "support/sandbox.h"

extern char** environ;

namespace {

struct Outcome {
  int status = -1;  // exit status, or -1 when it had to be killed
  std::string err;
};

class ProgramsTest : public SandboxTest {
 protected:
  Outcome Run(const std::string& program, const std::vector<std::string>& args = {}) {
    std::vector<std::string> env = {"HOME=" + home_, "TMPDIR=" + tmp_, "PATH=/usr/bin:/bin",
                                    "LANG=C.UTF-8"};
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);

    const std::string err_path = root_ + "/stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(spawned, 0) << program;
    Outcome outcome;
    if (spawned != 0) return outcome;

    // Bounded: a program that hangs is killed and the case fails.
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        ADD_FAILURE() << program << " did not end";
        return outcome;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.err = ReadText(err_path);
    return outcome;
  }

  // A Word bundle whose executable ends at once.
  void InstallWord() {
    const std::string bundle = home_ + "/Applications/Microsoft Word.app/Contents";
    WriteText(bundle + "/Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
              "<key>CFBundleIdentifier</key><string>com.microsoft.Word</string>"
              "<key>CFBundleExecutable</key><string>Word</string></dict></plist>");
    MakeFolder(bundle + "/MacOS");
    std::filesystem::copy_file("/bin/true", bundle + "/MacOS/Word");
  }
};

TEST_F(ProgramsTest, ExitStatusIsTheFlowsWhateverTheArguments) {
  const struct {
    const char* name;
    const char* program;
    bool with_word;
    std::vector<std::string> args;
    int status;
    const char* shown;
  } cases[] = {
      {"installer without Word", VELOQUIN_INSTALLER, false, {}, 1, "未找到 Microsoft Word"},
      {"installer without Word, arguments",
       VELOQUIN_INSTALLER,
       false,
       {"--uninstall", "-psn_0_1234", "/tmp"},
       1,
       "未找到 Microsoft Word"},
      {"installer with Word", VELOQUIN_INSTALLER, true, {}, 0, "安装完成"},
      {"uninstaller", VELOQUIN_UNINSTALLER, false, {}, 0, "已卸载"},
      {"uninstaller, arguments", VELOQUIN_UNINSTALLER, false, {"--help"}, 0, "已卸载"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    SetUp();
    if (c.with_word) {
      InstallWord();
      MakeFolder(WordDocumentsPath());
    }
    const Outcome outcome = Run(c.program, c.args);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_NE(outcome.err.find(c.shown), std::string::npos) << outcome.err;
  }
}

TEST_F(ProgramsTest, InstallerBundlePlacesTheManifestAndTheUninstallerRemovesIt) {
  InstallWord();
  MakeFolder(WordDocumentsPath());
  ASSERT_EQ(Run(VELOQUIN_INSTALLER).status, 0);
  EXPECT_EQ(ReadBytes(InstalledManifestPath()), ReadBytes(VELOQUIN_PACKAGED_MANIFEST));
  EXPECT_TRUE(Exists(home_ + "/Library/Preferences/com.veloquin.WordAddin.Installer.plist"));

  ASSERT_EQ(Run(VELOQUIN_UNINSTALLER).status, 0);
  EXPECT_FALSE(Exists(InstalledManifestPath()));
  EXPECT_TRUE(Exists(WordDocumentsPath() + "/wef"));
}

TEST_F(ProgramsTest, FailedPlacementWithoutADisplayEndsAtTheCancelledPicker) {
  InstallWord();
  WriteText(WordDocumentsPath() + "/wef", "in the way");
  const Outcome outcome = Run(VELOQUIN_INSTALLER);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_NE(outcome.err.find("安装 Veloquin 引用助手"), std::string::npos) << outcome.err;
  // The folder shortcut made for the picker is gone with the program.
  EXPECT_TRUE(std::filesystem::is_empty(tmp_));
}

}  // namespace
