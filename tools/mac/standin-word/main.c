// The stand-in Word of the Mac smoke test (tools/mac/smoke.sh): a bundle that Launch Services
// knows as com.microsoft.Word, whose executable does nothing but stay running until it is ended.
// Signed with the App Sandbox entitlement, its first start makes the system create its container,
// ~/Library/Containers/com.microsoft.Word/Data, as Word's first start does. In there it makes
// Documents, where the installer places the manifest, and a marker file that tells the smoke test
// that the container is the stand-in's and not a real Word's.
#define _POSIX_C_SOURCE 200809L  // O_CLOEXEC, alarm and pause, also under -std=c11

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

// In the sandbox HOME is the container's Data folder. Anywhere else (the entitlement missing, the
// sandbox not applied) nothing is written, so that a real home folder is never touched.
static void MarkContainer(void) {
  const char* home = getenv("HOME");
  if (home == NULL || !EndsWith(home, kContainerData)) return;
  char path[4096];
  snprintf(path, sizeof path, "%s/Documents", home);
  mkdir(path, 0755);  // already there after the first start
  snprintf(path, sizeof path, "%s/.veloquin-standin", home);
  const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

int main(void) {
  MarkContainer();
  alarm(kLifetimeSeconds);  // SIGALRM's default action ends the process
  for (;;) pause();
}
