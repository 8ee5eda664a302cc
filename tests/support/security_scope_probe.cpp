#include "support/security_scope_probe.h"

#include <stdlib.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/url.h"
#include "support/sandbox_parent.h"

namespace {

// A folder of its own, bookmarked with a scope and resolved with one, as the remembered folder is.
bool ProbeStartsAccess() {
  std::string folder = SandboxParentFolder() + "/veloquin-scope-probe-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) return false;
  // The bookmark made here is none of the test's.
  const std::vector<platform::MadeBookmark> made = platform::BookmarksMadeForTest();
  const auto bookmark = platform::BookmarkDataWithOptions(
      platform::FileURLWithPath(folder, true), platform::kBookmarkCreationWithSecurityScope);
  const auto url = bookmark
                       ? platform::URLByResolvingBookmarkData(
                             *bookmark, platform::kBookmarkResolutionWithSecurityScope, nullptr)
                       : std::nullopt;
  const bool started = url && platform::StartAccessingSecurityScopedResource(*url);
  if (started) platform::StopAccessingSecurityScopedResource(*url);
  platform::BookmarksMadeForTest() = made;
  rmdir(folder.c_str());
  return started;
}

}  // namespace

bool SecurityScopesStart(const char* needed_for) {
  static const bool starts = ProbeStartsAccess();
  if (!starts) {
    std::cout << "[ PASSED OVER ] " << needed_for
              << ": this machine starts no security-scoped access for a program outside the App "
                 "Sandbox\n";
  }
  return starts;
}
