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

struct Probe {
  bool made = false;
  bool started = false;
  // Why the answers are no, for the message.
  std::string why_not;
};

// A folder of its own, bookmarked with a scope and resolved with one, as the remembered folder is.
Probe Run() {
  Probe probe;
  std::string why_no_parent;
  const auto parent = SandboxParentFolder(&why_no_parent);
  if (!parent) {
    probe.why_not = "no folder to try it in: " + why_no_parent;
    return probe;
  }
  std::string folder = *parent + "/veloquin-scope-probe-XXXXXX";
  if (mkdtemp(folder.data()) == nullptr) {
    probe.why_not = "no folder to try it in: " + folder + " could not be made";
    return probe;
  }
  // The bookmark made here is none of the test's.
  const std::vector<platform::MadeBookmark> made = platform::BookmarksMadeForTest();
  const auto bookmark = platform::BookmarkDataWithOptions(
      platform::FileURLWithPath(folder, true), platform::kBookmarkCreationWithSecurityScope);
  probe.made = bookmark.has_value();
  const auto url = bookmark
                       ? platform::URLByResolvingBookmarkData(
                             *bookmark, platform::kBookmarkResolutionWithSecurityScope, nullptr)
                       : std::nullopt;
  probe.started = url && platform::StartAccessingSecurityScopedResource(*url);
  if (probe.started) platform::StopAccessingSecurityScopedResource(*url);
  platform::BookmarksMadeForTest() = made;
  rmdir(folder.c_str());
  if (!probe.made) {
    probe.why_not =
        "this machine makes no security-scoped bookmark for a program outside the App Sandbox";
  } else if (!probe.started) {
    probe.why_not =
        "this machine starts no security-scoped access for a program outside the App Sandbox";
  }
  return probe;
}

const Probe& Found() {
  static const Probe probe = Run();
  return probe;
}

bool SayPassedOver(bool yes, const char* needed_for) {
  if (!yes) std::cout << "[ PASSED OVER ] " << needed_for << ": " << Found().why_not << "\n";
  return yes;
}

}  // namespace

bool ScopedBookmarksCanBeMade(const char* needed_for) {
  return SayPassedOver(Found().made, needed_for);
}

bool SecurityScopesStart(const char* needed_for) {
  return SayPassedOver(Found().started, needed_for);
}
