#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

#import <Foundation/Foundation.h>

#include "platform/clock.h"

namespace platform {

double TimeIntervalSince1970Now() { return [[NSDate date] timeIntervalSince1970]; }

double SystemUptime() { return [[NSProcessInfo processInfo] systemUptime]; }

void SleepForTimeInterval(double seconds) {
  if (seconds > 0) [NSThread sleepForTimeInterval:seconds];
}

}  // namespace platform
