#include "platform/error.h"

#include <utility>

namespace platform {

Error ErrorWithDomain(const std::string& domain, long code, const std::string& description) {
  return Error{domain, code, description, 0, {}};
}

void ReportError(Error* out, Error error) {
  if (out != nullptr) *out = std::move(error);
}

}  // namespace platform
