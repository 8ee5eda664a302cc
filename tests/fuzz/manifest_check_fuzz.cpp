// The installer's check of the packaged manifest, on any bytes.
#include <cstddef>
#include <cstdint>

#include "installer/install_into.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::Error error;
  IsAddinManifest(platform::Bytes(data, data + size), &error);
  return 0;
}
