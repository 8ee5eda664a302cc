#include "support/sandbox_parent.h"

#include <pwd.h>
#include <unistd.h>

#include <filesystem>

// Not the temporary folder: it lies under /private/var/folders, and Foundation's resolution of
// links strips a leading "/private" (leaving /var/folders, behind the link /var), so every path in
// it would read otherwise once resolved. The account's own caches folder (~/Library/Caches, from
// the password database, since the tests move HOME) lies on a path without links.
std::string SandboxParentFolder() {
  const passwd* account = getpwuid(getuid());
  const std::filesystem::path home =
      account != nullptr && account->pw_dir != nullptr ? account->pw_dir : "/tmp";
  const std::filesystem::path caches = home / "Library" / "Caches";
  std::error_code ignored;
  std::filesystem::create_directories(caches, ignored);
  return std::filesystem::canonical(caches, ignored).string();
}
