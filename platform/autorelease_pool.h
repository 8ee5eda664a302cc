// The autorelease pool that a program's whole run goes through.
#pragma once

#include <functional>

namespace platform {

// @autoreleasepool around `body`: objects that the platform autoreleased while it ran are freed
// when it returns (on macOS; elsewhere there are none, and `body` simply runs). Returns what
// `body` returned.
int RunInAutoreleasePool(const std::function<int()>& body);

}  // namespace platform
