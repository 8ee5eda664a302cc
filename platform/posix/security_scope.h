// For the backend: giving a URL a security scope of its own (URLs from resolved bookmarks and
// from the folder picker).
#pragma once

#include "platform/url.h"

namespace platform {

FileURL WithNewSecurityScope(FileURL url);

}  // namespace platform
