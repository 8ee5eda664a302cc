// A bundle's Info.plist holding anything, read as the application lookup reads it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/bundle.h"

namespace {

std::string BundleFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/veloquin-fuzz-XXXXXX";
    const std::string root = mkdtemp(pattern);
    const std::string bundle = root + "/Fuzz.app";
    std::system(("mkdir -p '" + bundle + "/Contents'").c_str());
    return bundle;
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bundle = BundleFolder();
  {
    std::ofstream out(bundle + "/Contents/Info.plist", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const platform::FileURL url = platform::FileURLWithPath(bundle, true);
  platform::InfoPlistString(url, "CFBundleIdentifier");
  platform::InfoPlistString(url, "CFBundleExecutable");
  return 0;
}
