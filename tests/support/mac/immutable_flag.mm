#if !__has_feature(objc_arc)
#error "tests/support/mac is built with ARC: compile with -fobjc-arc"
#endif

// The user immutable flag, which Foundation sets and clears through the file's attributes
// (NSFileImmutable).
#import <Foundation/Foundation.h>

#include "support/immutable_item.h"

bool SetImmutableFlag(const std::string& path, bool on, std::string* why_not) {
  NSString* item = [[NSFileManager defaultManager] stringWithFileSystemRepresentation:path.c_str()
                                                                               length:path.size()];
  NSError* error = nil;
  const BOOL done = [[NSFileManager defaultManager] setAttributes:@{
    NSFileImmutable : @(on)
  }
                                                     ofItemAtPath:item
                                                            error:&error];
  if (!done) {
    const char* reason = [[error localizedDescription] UTF8String];
    *why_not = std::string("the user immutable flag cannot be set: ") +
               (reason != nullptr ? reason : "no reason given");
  }
  return done == YES;
}
