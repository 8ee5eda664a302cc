// The default file manager. Failures are false or nothing, with an error in NSCocoaErrorDomain
// through the optional out-parameter.
#pragma once

#include <optional>
#include <string>

#include "platform/error.h"
#include "platform/url.h"

namespace platform {

// removeItemAtURL:error:: true when removed. Nothing at the URL gives code 4. A symbolic link
// is removed itself, never its target; a folder is removed with what is inside it, without
// following links out of it.
bool RemoveItemAtURL(const FileURL& url, Error* error);

// Removes the symbolic link at `url`, never what it points to, and only while a symbolic link
// stands there: anything else found at the path is left alone, and a folder is never removed.
// True when a link was removed.
bool RemoveSymbolicLinkAtURL(const FileURL& url);

// Removes the symbolic links that earlier runs left in `folder` under a name of `prefix` followed
// by a UUID string as NewUUIDString makes one: only links, only this user's, and only those made
// more than `age_seconds` ago. Nothing else is touched: not what the links point to, not another
// kind of item or another user's link under such a name, not any other name.
void RemoveOldSymbolicLinksNamedWithUUID(const FileURL& folder, const std::string& prefix,
                                         double age_seconds);

// attributesOfItemAtPath:error:: true when the item's attributes could be read. A symbolic link
// at the path is the item (its target is not looked at). No such item gives code 260.
bool AttributesOfItemAtPath(const std::string& path, Error* error);

// fileExistsAtPath:: whether anything exists at the path (links followed).
bool FileExistsAtPath(const std::string& path);

// Whether `a` and `b` are the same item, told by the file system's identity of each
// (NSURLFileResourceIdentifierKey on macOS, device and inode on Linux), links followed: true or
// false when both exist, nothing when either cannot be looked at. One folder has many spellings on
// a case-insensitive volume, or through a bind mount; its identity has one.
std::optional<bool> ItemsAreTheSame(const FileURL& a, const FileURL& b);

// homeDirectoryForCurrentUser: $HOME when set and absolute, else the account's home folder (the
// password database's on Linux, Foundation's homeDirectoryForCurrentUser on macOS). The same on
// both, so that tests that point HOME at a sandbox never reach a real user's Word container.
FileURL HomeDirectoryForCurrentUser();

// temporaryDirectory: $TMPDIR when set and absolute, else /tmp on Linux and Foundation's
// temporaryDirectory (the user's own temporary folder) on macOS.
FileURL TemporaryDirectory();

// createDirectoryAtURL:withIntermediateDirectories:attributes:error:: true when the folder
// exists afterwards; a folder (or a link to one) already there is success. A file (or anything
// but a folder) at the folder's own path fails with code 516; one on the way to it, where a
// parent folder belongs, with code 512 and the errno ENOTDIR, as Foundation reports them.
bool CreateDirectoryAtURL(const FileURL& url, bool with_intermediate_directories, Error* error);

// createSymbolicLinkAtURL:withDestinationURL:error: with no error slot: true when the link was
// made. An item already at `url` is never replaced.
bool CreateSymbolicLinkAtURL(const FileURL& url, const FileURL& destination);

}  // namespace platform
