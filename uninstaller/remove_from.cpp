#include "uninstaller/remove_from.h"

#include "core/word_folder.h"
#include "platform/file_manager.h"

bool RemoveFrom(const platform::FileURL& folder, platform::Error* error) {
  platform::Error removal;
  if (platform::RemoveItemAtURL(ManifestTarget(folder), &removal)) return true;
  if (removal.domain == platform::kCocoaErrorDomain &&
      removal.code == platform::kFileNoSuchFileError) {
    return true;
  }
  platform::ReportError(error, removal);
  return false;
}
