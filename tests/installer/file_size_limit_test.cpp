// The installer's frame and flow under a file-size limit (ulimit -f) below the manifest's size, in
// a child process: the write fails with EFBIG and the failure alert says so, where the signal
// that the limit raises would otherwise end the program before any alert.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/program_frame.h"
#include "installer/install.h"
#include "installer/install_fixture.h"

namespace {

class FileSizeLimitTest : public InstallTest {};

TEST_F(FileSizeLimitTest, AWritePastTheLimitEndsInTheFailureAlertThatSaysWhy) {
  MakeFolder(WordDocumentsPath());
  Dialogs().answers.push_back(ConfirmStartingFolder());
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(report[0]);
    signal(SIGXFSZ, SIG_DFL);
    const rlimit limit{1024, 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    const int status = RunProgram(Install);
    const platform::Alert& last = Dialogs().shown.back().alert;
    const std::string shown = last.message_text + "\n" + last.informative_text;
    (void)!write(report[1], shown.data(), shown.size());
    _exit(status);
  }
  close(report[1]);
  std::string shown;
  char buffer[4096];
  for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;) {
    shown.append(buffer, static_cast<std::size_t>(n));
  }
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The retry's write, into the folder the picker confirmed, told with Word's folder rather than
  // the shortcut it went through (gone once the program exits).
  EXPECT_TRUE(shown.starts_with("安装失败\n无法保存文件“" + WordDocumentsPath() + "/wef/"))
      << shown;
  EXPECT_TRUE(
      shown.ends_with("/wef/7b41f0c6-92e5-4d3a-b8f7-6c05a1e9d2f4.veloquin-word-addin.xml”："
                      "文件太大。"))
      << shown;
  EXPECT_FALSE(Exists(InstalledManifestPath()));
}

}  // namespace
