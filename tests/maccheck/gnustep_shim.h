// Force-included (-include) before every platform/mac file in the compile check only, never in
// a build. Debian's GNUstep headers stand in for the macOS SDK there; they lack a few of the
// calls the backend makes, declared below as the backend uses them, no more. Each declaration
// here is trusted by the check: a wrong one makes the check pass where a Mac build would fail,
// so it must match the selector and argument types exactly as macOS declares them.
#pragma once

// GCC's <objc/runtime.h> defines object_getClass inline by reaching into `id`, which clang
// refuses under ARC. Nothing calls it; its definition is turned into an unused one over a plain
// struct pointer, where the member access is allowed, before GNUstep's headers pull it in.
#define object_getClass(declaration) \
  object_getClass(declaration);      \
  static inline Class vq_object_getClass_unused(struct objc_object* object)
#include <objc/runtime.h>
#undef object_getClass

#import <AppKit/AppKit.h>
#import <Foundation/Foundation.h>

// The SDK the files are checked against: macOS 14 or later, whose <Availability.h> says so in
// this macro (the version as 140000). Code that only a newer SDK declares is guarded by it, and
// the check compiles that newer branch; a check of the older branch defines it lower beforehand.
#ifndef __MAC_OS_X_VERSION_MAX_ALLOWED
#define __MAC_OS_X_VERSION_MAX_ALLOWED 140000
#endif

// Foundation: files and URLs (macOS 10.7 to 10.12 additions).

enum {
  NSFileWriteVolumeReadOnlyError = 642,
};

typedef NSUInteger NSDataReadingOptions;

@interface NSData (VeloquinMacCheck)
+ (instancetype)dataWithContentsOfURL:(NSURL*)url
                              options:(NSDataReadingOptions)readOptionsMask
                                error:(NSError**)errorPtr;
@end

@interface NSFileManager (VeloquinMacCheck)
@property(readonly, copy) NSURL* homeDirectoryForCurrentUser;
@property(readonly, copy) NSURL* temporaryDirectory;
- (BOOL)createSymbolicLinkAtURL:(NSURL*)url
             withDestinationURL:(NSURL*)destURL
                          error:(NSError**)error;
// macOS 10.5; the tests' support sets the user immutable flag with it.
- (BOOL)setAttributes:(NSDictionary<NSString*, id>*)attributes
         ofItemAtPath:(NSString*)path
                error:(NSError**)error;
@end

typedef NSUInteger NSURLBookmarkCreationOptions;
enum {
  NSURLBookmarkCreationWithSecurityScope = 1 << 11,
  // macOS 11.2: a bookmark made without a security scope carries no implicit one.
  NSURLBookmarkCreationWithoutImplicitSecurityScope = 1 << 29,
};
enum {
  // macOS 11.2: resolving a bookmark starts no implicit access.
  NSURLBookmarkResolutionWithoutImplicitStartAccessing = 1 << 15,
};

@interface NSURL (VeloquinMacCheck)
@property(readonly) BOOL hasDirectoryPath;
// Paths as the file system's bytes (macOS 10.9).
+ (NSURL*)fileURLWithFileSystemRepresentation:(const char*)path
                                  isDirectory:(BOOL)isDir
                                relativeToURL:(NSURL*)baseURL
    __attribute__((availability(macos, introduced = 10.9)));
- (BOOL)getFileSystemRepresentation:(char*)buffer
                          maxLength:(NSUInteger)maxBufferLength
    __attribute__((availability(macos, introduced = 10.9)));
- (void)removeCachedResourceValueForKey:(NSString*)key
    __attribute__((availability(macos, introduced = 10.9)));
- (BOOL)startAccessingSecurityScopedResource;
- (void)stopAccessingSecurityScopedResource;
- (NSData*)bookmarkDataWithOptions:(NSURLBookmarkCreationOptions)options
    includingResourceValuesForKeys:(NSArray*)keys
                     relativeToURL:(NSURL*)relativeURL
                             error:(NSError**)error;
+ (instancetype)URLByResolvingBookmarkData:(NSData*)bookmarkData
                                   options:(NSURLBookmarkResolutionOptions)options
                             relativeToURL:(NSURL*)relativeURL
                       bookmarkDataIsStale:(BOOL*)isStale
                                     error:(NSError**)error;
@end

// The version of the running system (macOS 10.10).
typedef struct {
  NSInteger majorVersion;
  NSInteger minorVersion;
  NSInteger patchVersion;
} NSOperatingSystemVersion;

@interface NSProcessInfo (VeloquinMacCheck)
@property(readonly) NSOperatingSystemVersion operatingSystemVersion
    __attribute__((availability(macos, introduced = 10.10)));
@end

// AppKit: the application's activation policy, the workspace's lookup by identifier, and the
// alert styles under their current names (GNUstep has them under the older ones).

@interface NSApplication (VeloquinMacCheck)
- (BOOL)setActivationPolicy:(NSApplicationActivationPolicy)activationPolicy;
- (void)activate __attribute__((availability(macos, introduced = 14.0)));
- (void)yieldActivationToApplicationWithBundleIdentifier:(NSString*)bundleIdentifier
    __attribute__((availability(macos, introduced = 14.0)));
@end

@interface NSAlert (VeloquinMacCheck)
- (void)layout;
@end

// How an application is opened (macOS 10.15): a configuration object, and the call that takes it
// and answers on a queue of AppKit's.
__attribute__((availability(macos, introduced = 10.15)))
@interface NSWorkspaceOpenConfiguration : NSObject<NSCopying>
+ (instancetype)configuration;
@property BOOL activates;
@end

@interface NSWorkspace (VeloquinMacCheck)
- (NSURL*)URLForApplicationWithBundleIdentifier:(NSString*)bundleIdentifier;
- (void)openApplicationAtURL:(NSURL*)applicationURL
               configuration:(NSWorkspaceOpenConfiguration*)configuration
           completionHandler:(void (^)(NSRunningApplication* app, NSError* error))completionHandler
    __attribute__((availability(macos, introduced = 10.15)));
@end

enum {
  NSAlertStyleWarning = 0,
  NSAlertStyleInformational = 1,
  NSAlertStyleCritical = 2,
};
