// For the backend: the security scope that some URLs carry (those from resolved bookmarks and from
// the folder picker).
#pragma once

#include "platform/url.h"

namespace platform {

// `url` with a security scope of its own.
FileURL WithNewSecurityScope(FileURL url);

// Whether access to the scope `url` carries has been started and not yet stopped.
bool AccessIsActive(const FileURL& url);

}  // namespace platform
