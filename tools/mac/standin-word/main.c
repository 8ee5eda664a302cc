// The stand-in Word of the Mac smoke test (tools/mac/smoke.sh): a bundle that Launch Services
// knows as com.microsoft.Word, whose executable does nothing but stay running until it is ended.
// Signed with the App Sandbox entitlement, its first start makes the system create its container,
// ~/Library/Containers/com.microsoft.Word/Data, as Word's first start does. In there it makes
// Documents, where the installer places the manifest, and a marker file that tells the smoke test
// that the container is the stand-in's and not a real Word's.
//
// It is also the smoke test's hands in that container. The privacy checks of macOS judge an access
// to another app's data by its responsible process: a `cmp` or `test` from the smoke test's shell
// would be judged as the runner's agent, not as anything the test grants. The container's own app
// may always look into it, so the smoke test opens a second instance of the stand-in
// (`open -n -W --stdout OUT --stderr ERR ... --args COMMAND PATH`) and reads its answer:
//   read PATH     the file's bytes on standard output; "present", "absent" or "error: ..." on
//                 standard error
//   exists PATH   "present", "absent" or "error: ..." on standard error
// PATH is relative to the container's Data folder, without "..". Such an instance ends at once.
#define _POSIX_C_SOURCE 200809L  // O_CLOEXEC, alarm and pause, also under -std=c11

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

// A stand-in that nobody ends (a smoke run killed hard) still ends by itself after this long.
enum { kLifetimeSeconds = 15 * 60 };

static const char kContainerData[] = "/Library/Containers/com.microsoft.Word/Data";

static int EndsWith(const char* text, const char* suffix) {
  const size_t length = strlen(text);
  const size_t suffix_length = strlen(suffix);
  return length >= suffix_length && strcmp(text + length - suffix_length, suffix) == 0;
}

// In the sandbox HOME is the container's Data folder: that folder, or NULL anywhere else (the
// entitlement missing, the sandbox not applied), where nothing is read or written, so that a real
// home folder is never touched.
static const char* ContainerData(void) {
  const char* home = getenv("HOME");
  return home != NULL && EndsWith(home, kContainerData) ? home : NULL;
}

static void MarkContainer(void) {
  const char* home = ContainerData();
  if (home == NULL) return;
  char path[4096];
  snprintf(path, sizeof path, "%s/Documents", home);
  mkdir(path, 0755);  // already there after the first start
  snprintf(path, sizeof path, "%s/.veloquin-standin", home);
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

// Answers one look of the smoke test (see the top of this file); returns the exit status.
static int Answer(const char* command, const char* relative) {
  const char* data = ContainerData();
  if (data == NULL) {
    fputs("error: not running in Word's container (no App Sandbox)\n", stderr);
    return 1;
  }
  if (relative[0] == '/' || strstr(relative, "..") != NULL) {
    fputs("error: not a path inside the container\n", stderr);
    return 1;
  }
  char path[4096];
  snprintf(path, sizeof path, "%s/%s", data, relative);
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      fputs("absent\n", stderr);
      return 0;
    }
    fprintf(stderr, "error: %s: %s\n", relative, strerror(errno));
    return 1;
  }
  int status = 0;
  if (strcmp(command, "read") == 0) {
    char buffer[65536];
    ssize_t count;
    while ((count = read(fd, buffer, sizeof buffer)) > 0) {
      if (fwrite(buffer, 1, (size_t)count, stdout) != (size_t)count) break;
    }
    if (count < 0 || fflush(stdout) != 0) {
      fprintf(stderr, "error: reading %s: %s\n", relative, strerror(errno));
      status = 1;
    }
  }
  close(fd);
  if (status == 0) fputs("present\n", stderr);
  return status;
}

int main(int argc, char** argv) {
  if (argc == 3 && (strcmp(argv[1], "read") == 0 || strcmp(argv[1], "exists") == 0)) {
    return Answer(argv[1], argv[2]);
  }
  MarkContainer();
  alarm(kLifetimeSeconds);  // SIGALRM's default action ends the process
  for (;;) pause();
}
