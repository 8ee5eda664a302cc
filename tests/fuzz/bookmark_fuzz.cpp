// Resolving bookmark data that may be anything.
#include <cstddef>
#include <cstdint>

#include "platform/url.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  bool stale = false;
  const auto url = platform::URLByResolvingBookmarkData(
      std::vector<std::uint8_t>(data, data + size),
      platform::kBookmarkResolutionWithoutUI | platform::kBookmarkResolutionWithSecurityScope,
      &stale);
  if (url && platform::StartAccessingSecurityScopedResource(*url)) {
    platform::StopAccessingSecurityScopedResource(*url);
  }
  return 0;
}
