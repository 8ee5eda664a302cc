// The remembered folder: a security-scoped bookmark of Word's Documents folder, kept in the
// program's settings under kFolderBookmark once a folder has served.
#pragma once

#include <optional>

#include "platform/url.h"

// Makes a security-scoped bookmark of `folder`, its symbolic links resolved (the real folder, not
// the link it was reached through), and stores it, replacing an earlier one. When no bookmark can
// be made nothing changes, silently.
void RememberFolderAccess(const platform::FileURL& folder);

// The folder of the stored bookmark when it still is Word's Documents folder; nothing
// otherwise. The bookmark is resolved without any user interface and without mounting a volume. A
// stale bookmark of that folder is replaced, one that does not resolve or leads elsewhere is
// removed, a value that is not data is left alone. No security-scoped access is left active on the
// result: callers start their own.
std::optional<platform::FileURL> RememberedFolder();
