// The settings reader: whatever it reads, writing it back and reading again gives the same
// dictionary.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/linux/property_list.h"

namespace {

bool SameValue(const platform::PlistValue& a, const platform::PlistValue& b) {
  return a.kind == b.kind && a.text == b.text && a.data == b.data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto first = platform::ParsePropertyList(platform::Bytes(data, data + size));
  if (!first) return 0;
  const auto second = platform::ParsePropertyList(platform::SerializePropertyList(*first));
  if (!second || second->size() != first->size()) std::abort();
  for (auto a = first->begin(), b = second->begin(); a != first->end(); ++a, ++b) {
    if (a->first != b->first) std::abort();
    // Values of other kinds are kept as their markup, which a second pass may re-indent.
    if (a->second.kind != platform::PlistValue::Kind::kOther && !SameValue(a->second, b->second)) {
      std::abort();
    }
  }
  return 0;
}
