#include "support/sandbox_parent.h"

#include <errno.h>
#include <pwd.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// The folder, when it is one and its real path reads the same once Foundation has resolved it.
std::optional<std::string> RealFolder(const fs::path& folder, const char* named_by,
                                      std::string* why_not) {
  std::error_code error;
  const fs::path real = fs::canonical(folder, error);
  if (error || !fs::is_directory(real, error)) {
    *why_not = std::string("the folder ") + named_by + " names, " + folder.string() +
               ", is not there: " + (error ? error.message() : "not a folder");
    return std::nullopt;
  }
  if (real.string().rfind("/private/", 0) == 0) {
    *why_not = std::string("the folder ") + named_by + " names, " + real.string() +
               ", lies under /private, which Foundation strips when it resolves links";
    return std::nullopt;
  }
  return real.string();
}

}  // namespace

// Not the temporary folder: it lies under /private/var/folders, and Foundation's resolution of
// links strips a leading "/private" (leaving /var/folders, behind the link /var), so every path in
// it would read otherwise once resolved. tools/mac/run-tests.sh makes a folder for each run under
// ~/Library/Caches, names it in VELOQUIN_SANDBOX_PARENT and removes it when the run ends, however
// it ends: a sandbox a crashed or timed-out test left behind goes with it. A test program run by
// hand puts its sandboxes in the account's own caches folder (from the password database, since
// the tests move HOME), and removes each when its test ends.
std::optional<std::string> SandboxParentFolder(std::string* why_not) {
  const char* given = getenv("VELOQUIN_SANDBOX_PARENT");
  if (given != nullptr && given[0] != '\0') {
    return RealFolder(given, "VELOQUIN_SANDBOX_PARENT", why_not);
  }
  errno = 0;
  const passwd* account = getpwuid(getuid());
  if (account == nullptr || account->pw_dir == nullptr || account->pw_dir[0] != '/') {
    const int cause = errno;
    *why_not = "the password database gives user " + std::to_string(getuid()) +
               " no home folder: " +
               (cause != 0           ? strerror(cause)
                : account == nullptr ? "no entry"
                                     : "no absolute path");
    return std::nullopt;
  }
  const fs::path caches = fs::path(account->pw_dir) / "Library" / "Caches";
  std::error_code error;
  fs::create_directories(caches, error);
  if (error) {
    *why_not = "the caches folder " + caches.string() + " cannot be made: " + error.message();
    return std::nullopt;
  }
  return RealFolder(caches, "the password database", why_not);
}
