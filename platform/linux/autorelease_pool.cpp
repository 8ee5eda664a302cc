#include "platform/autorelease_pool.h"

namespace platform {

int RunInAutoreleasePool(const std::function<int()>& body) { return body(); }

}  // namespace platform
