// For the compile check only: the two calls platform/mac/dialogs.mm makes to tell whether the
// program runs in a window-server session. GNUstep has no CoreGraphics or CoreFoundation.
#pragma once

typedef const struct __CFDictionary* CFDictionaryRef;
typedef const void* CFTypeRef;

#ifdef __cplusplus
extern "C" {
#endif
CFDictionaryRef CGSessionCopyCurrentDictionary(void);
void CFRelease(CFTypeRef cf);
#ifdef __cplusplus
}
#endif
