#include "installer/install_into.h"

#include "core/word_folder.h"
#include "platform/data.h"
#include "platform/file_manager.h"
#include "platform/xml.h"

namespace {

constexpr char kIdXPath[] = "/*[local-name()='OfficeApp']/*[local-name()='Id']";

}  // namespace

bool IsAddinManifest(const platform::Bytes& bytes, platform::Error* error) {
  const platform::XMLDocumentRef document = platform::XMLDocumentWithData(bytes, error);
  if (!document) return false;
  const auto ids = platform::StringValuesOfNodesForXPath(*document, kIdXPath, error);
  return ids && ids->size() == 1 && ids->front() == kAddinID;
}

bool InstallInto(const platform::FileURL& destination, const platform::FileURL& manifest,
                 platform::Error* error) {
  const auto packaged = platform::DataWithContentsOfURL(manifest, error);
  if (!packaged) return false;

  if (!IsAddinManifest(*packaged, error)) {
    platform::ReportError(
        error, platform::ErrorWithDomain(kInstallerErrorDomain, kInvalidManifestError,
                                         "安装包中的 Word 加载项清单无效，请重新下载。"));
    return false;
  }

  const platform::FileURL target = ManifestTarget(destination);
  if (!platform::CreateDirectoryAtURL(platform::URLByDeletingLastPathComponent(target), true,
                                      error) ||
      !platform::WriteDataToURLAtomically(*packaged, target, error)) {
    return false;
  }

  platform::Error read_error;
  const auto copy = platform::DataWithContentsOfURL(target, &read_error);
  if (copy && *copy == *packaged) return true;
  if (error != nullptr) {
    if (!copy) {
      *error = read_error;
    } else if (error->domain.empty()) {
      *error = platform::ErrorWithDomain(kInstallerErrorDomain, kVerificationFailedError,
                                         "安装后的文件校验失败，请重新运行安装器。");
    }
  }
  return false;
}
