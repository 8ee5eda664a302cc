#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

#import <Foundation/Foundation.h>

#include "platform/autorelease_pool.h"

namespace platform {

int RunInAutoreleasePool(const std::function<int()>& body) {
  @autoreleasepool {
    return body();
  }
}

}  // namespace platform
