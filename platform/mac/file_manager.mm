#if !__has_feature(objc_arc)
#error "platform/mac is built with ARC: compile with -fobjc-arc"
#endif

// The default file manager; its errors are handed back as Foundation made them.
#include "platform/file_manager.h"

#include <unistd.h>

#include <cstdlib>
#include <optional>

#include "platform/file_errors.h"
#include "platform/mac/foundation_bridge.h"

namespace platform {
namespace {

NSFileManager* Manager() { return [NSFileManager defaultManager]; }

// A folder named by the environment variable `name` when it holds an absolute path. Foundation
// reads the account's folders, whatever the environment says: the environment is looked at first,
// so that a home pointed at a sandbox (the tests do that) never leads to a real user's files.
std::optional<FileURL> AbsoluteFolderFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/') return std::nullopt;
  return FileURLWithPath(value, true);
}

// The file system's identifier of the item `url` leads to, or nil. The identifier of a link is the
// link's own: the link is resolved first. It is read afresh: an NSURL keeps resource values until
// the next pass of the run loop, which never comes in these programs.
id FileResourceIdentifier(const FileURL& url) {
  NSURL* item = [NSURLFromFileURL(url) URLByResolvingSymlinksInPath];
  if (item == nil) return nil;
  [item removeCachedResourceValueForKey:NSURLFileResourceIdentifierKey];
  id identifier = nil;
  if (![item getResourceValue:&identifier forKey:NSURLFileResourceIdentifierKey error:nullptr]) {
    return nil;
  }
  return identifier;
}

bool IsSymbolicLink(const std::string& path) {
  NSString* text = NSStringFromPath(path);
  if (text == nil) return false;
  NSDictionary* attributes = [Manager() attributesOfItemAtPath:text error:nullptr];
  return [[attributes fileType] isEqualToString:NSFileTypeSymbolicLink];
}

}  // namespace

bool RemoveItemAtURL(const FileURL& url, Error* error) {
  // The folder shortcut is a link kept as a folder URL: it is handed over as a plain file URL,
  // so that no trailing slash can make the removal reach through the link into its folder.
  const std::string path = URLPath(url);
  NSURL* item = IsSymbolicLink(path) ? NSURLFromPath(path, false) : NSURLFromFileURL(url);
  if (item == nil) {
    ReportError(error, InvalidPathError(FileOperation::kRemove, path));
    return false;
  }
  NSError* failure = nil;
  if ([Manager() removeItemAtURL:item error:&failure]) return true;
  ReportError(error, ErrorFromNSError(failure, kFileWriteUnknownError,
                                      FileErrorDescription(FileOperation::kRemove, url.path, "")));
  return false;
}

bool RemoveSymbolicLinkAtURL(const FileURL& url) {
  // Foundation's removal would empty a folder put there after the look; unlink() never removes
  // a folder.
  const std::string path = URLPath(url);
  return IsUsablePath(path) && IsSymbolicLink(path) && unlink(path.c_str()) == 0;
}

bool AttributesOfItemAtPath(const std::string& path, Error* error) {
  NSString* text = NSStringFromPath(path);
  if (text == nil) {
    ReportError(error, InvalidPathError(FileOperation::kAttributes, path));
    return false;
  }
  NSError* failure = nil;
  if ([Manager() attributesOfItemAtPath:text error:&failure] != nil) return true;
  ReportError(error, ErrorFromNSError(failure, kFileReadUnknownError,
                                      FileErrorDescription(FileOperation::kAttributes, path, "")));
  return false;
}

bool FileExistsAtPath(const std::string& path) {
  NSString* text = NSStringFromPath(path);
  return text != nil && [Manager() fileExistsAtPath:text];
}

std::optional<bool> ItemsAreTheSame(const FileURL& a, const FileURL& b) {
  id first = FileResourceIdentifier(a);
  id second = FileResourceIdentifier(b);
  if (first == nil || second == nil) return std::nullopt;
  return static_cast<bool>([first isEqual:second]);
}

FileURL HomeDirectoryForCurrentUser() {
  if (auto home = AbsoluteFolderFromEnvironment("HOME")) return *home;
  FileURL home = FileURLFromNSURL([Manager() homeDirectoryForCurrentUser], nullptr);
  home.is_directory = true;
  return home;
}

FileURL TemporaryDirectory() {
  if (auto temporary = AbsoluteFolderFromEnvironment("TMPDIR")) return *temporary;
  FileURL temporary = FileURLFromNSURL([Manager() temporaryDirectory], nullptr);
  temporary.is_directory = true;
  return temporary;
}

bool CreateDirectoryAtURL(const FileURL& url, bool with_intermediate_directories, Error* error) {
  NSURL* folder = NSURLFromFileURL(url);
  if (folder == nil) {
    ReportError(error, InvalidPathError(FileOperation::kCreateFolder, url.path));
    return false;
  }
  NSError* failure = nil;
  if ([Manager() createDirectoryAtURL:folder
          withIntermediateDirectories:with_intermediate_directories
                           attributes:nil
                                error:&failure]) {
    return true;
  }
  ReportError(error,
              ErrorFromNSError(failure, kFileWriteUnknownError,
                               FileErrorDescription(FileOperation::kCreateFolder, url.path, "")));
  return false;
}

bool CreateSymbolicLinkAtURL(const FileURL& url, const FileURL& destination) {
  NSURL* link = NSURLFromFileURL(url);
  NSURL* target = NSURLFromFileURL(destination);
  return link != nil && target != nil &&
         [Manager() createSymbolicLinkAtURL:link withDestinationURL:target error:nullptr];
}

}  // namespace platform
