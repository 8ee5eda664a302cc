// For the backend: the security scope that some URLs carry (those from resolved bookmarks and from
// the folder picker), and what the tests learn of it.
#pragma once

#include <string>
#include <vector>

#include "platform/url.h"

namespace platform {

// `url` with a security scope of its own.
FileURL WithNewSecurityScope(FileURL url);

// Whether access to the scope `url` carries has been started and not yet stopped.
bool AccessIsActive(const FileURL& url);

// Each bookmark made in this process: the real path of its item, and whether access to the URL it
// was made from was active then (a bookmark made while the program holds access to a folder is
// one that grants it again later).
struct MadeBookmark {
  std::string path;
  bool access_active;
};
std::vector<MadeBookmark>& BookmarksMadeForTest();

}  // namespace platform
