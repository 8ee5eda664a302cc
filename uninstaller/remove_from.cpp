#include "uninstaller/remove_from.h"

#include <cerrno>

#include "core/word_folder.h"
#include "platform/file_manager.h"

bool RemoveFrom(const platform::FileURL& folder, platform::Error* error) {
  platform::Error removal;
  if (platform::RemoveItemAtURL(ManifestTarget(folder), &removal)) return true;
  // Nothing stands at the path (4), or the way to it runs through something that is not a
  // folder (a file or a FIFO at `wef`): Foundation reports the latter as 512 with the POSIX error
  // ENOTDIR beneath it, and there is nothing to remove either way.
  const bool nothing_there =
      removal.domain == platform::kCocoaErrorDomain &&
      (removal.code == platform::kFileNoSuchFileError ||
       (removal.code == platform::kFileWriteUnknownError && removal.posix_errno == ENOTDIR));
  if (nothing_there) return true;
  platform::ReportError(error, removal);
  return false;
}
