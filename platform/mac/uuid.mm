#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

#include "platform/uuid.h"

#include "platform/mac/foundation_bridge.h"

namespace platform {

std::string NewUUIDString() { return UTF8FromNSString([[NSUUID UUID] UUIDString]); }

}  // namespace platform
