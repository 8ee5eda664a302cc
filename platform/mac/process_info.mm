#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

#import <Foundation/Foundation.h>

#include "platform/process.h"

namespace platform {

SystemVersion OperatingSystemVersion() {
  const NSOperatingSystemVersion version = [[NSProcessInfo processInfo] operatingSystemVersion];
  return SystemVersion{static_cast<int>(version.majorVersion),
                       static_cast<int>(version.minorVersion),
                       static_cast<int>(version.patchVersion)};
}

}  // namespace platform
