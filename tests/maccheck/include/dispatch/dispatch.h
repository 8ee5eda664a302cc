// For the compile check only: the semaphore and the time calls that platform/mac/applications.mm
// waits on. GNUstep has no libdispatch. On macOS, under ARC, dispatch objects are Objective-C
// objects (retained and released by the compiler), as they are declared here.
#pragma once

#import <Foundation/NSObject.h>

#include <stdint.h>

typedef uint64_t dispatch_time_t;
#define DISPATCH_TIME_NOW (0ull)
#define DISPATCH_TIME_FOREVER (~0ull)
#define NSEC_PER_SEC 1000000000ull

@protocol OS_dispatch_semaphore <NSObject>
@end
typedef NSObject<OS_dispatch_semaphore>* dispatch_semaphore_t;

#ifdef __cplusplus
extern "C" {
#endif
dispatch_time_t dispatch_time(dispatch_time_t when, int64_t delta);
dispatch_semaphore_t dispatch_semaphore_create(intptr_t value);
intptr_t dispatch_semaphore_wait(dispatch_semaphore_t dsema, dispatch_time_t timeout);
intptr_t dispatch_semaphore_signal(dispatch_semaphore_t dsema);
#ifdef __cplusplus
}
#endif
