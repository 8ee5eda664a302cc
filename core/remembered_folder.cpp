#include "core/remembered_folder.h"

#include "core/word_folder.h"
#include "platform/settings.h"

void RememberFolderAccess(const platform::FileURL& folder) {
  // The real folder, never the link it was reached through (the folder shortcut is gone at exit):
  // the resolved URL keeps the folder's security scope.
  const auto bookmark = platform::BookmarkDataWithOptions(
      platform::URLByResolvingSymlinksInPath(folder), platform::kBookmarkCreationWithSecurityScope);
  if (bookmark) platform::SettingsSetData(kFolderBookmark, *bookmark);
}

std::optional<platform::FileURL> RememberedFolder() {
  const auto bookmark = platform::SettingsDataForKey(kFolderBookmark);
  if (!bookmark) return std::nullopt;

  // Without mounting: a folder on a volume that is not mounted now counts as gone, and its
  // bookmark is forgotten, rather than the system asking for the volume or mounting it.
  bool stale = false;
  const auto folder = platform::URLByResolvingBookmarkData(
      *bookmark,
      platform::kBookmarkResolutionWithoutUI | platform::kBookmarkResolutionWithoutMounting |
          platform::kBookmarkResolutionWithSecurityScope,
      &stale);
  platform::SecurityScopedAccess access(folder);
  const bool is_word_documents = IsWordDocuments(folder);
  // The fresh bookmark is made while the access is still active.
  if (stale && is_word_documents) RememberFolderAccess(*folder);
  access.End();

  if (!is_word_documents) {
    platform::SettingsRemoveObjectForKey(kFolderBookmark);
    return std::nullopt;
  }
  return folder;
}
