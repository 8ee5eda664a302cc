#include "core/word_folder.h"

#include <string>

#include "platform/file_manager.h"

namespace {

constexpr char kWordDocumentsPath[] = "Library/Containers/com.microsoft.Word/Data/Documents";
constexpr char kManifestsFolder[] = "wef";
constexpr char kManifestNameSuffix[] = ".veloquin-word-addin.xml";

std::string NormalisedPath(const platform::FileURL& url) {
  return platform::StringByStandardizingPath(
      platform::URLPath(platform::URLByResolvingSymlinksInPath(url)));
}

}  // namespace

platform::FileURL WordDocumentsURL() {
  return platform::URLByAppendingPathComponent(platform::HomeDirectoryForCurrentUser(),
                                               kWordDocumentsPath, true);
}

bool IsWordDocuments(const std::optional<platform::FileURL>& url) {
  if (!url) return false;
  const platform::FileURL expected = WordDocumentsURL();
  // Where both folders exist, their identity decides: on a case-insensitive volume a home folder
  // spelled in another letter case is still the same folder, which its path text would deny.
  if (const auto same = platform::ItemsAreTheSame(*url, expected)) return *same;
  return NormalisedPath(*url) == NormalisedPath(expected);
}

platform::FileURL ManifestTarget(const platform::FileURL& folder) {
  const platform::FileURL manifests =
      platform::URLByAppendingPathComponent(folder, kManifestsFolder, true);
  return platform::URLByAppendingPathComponent(manifests,
                                               std::string(kAddinID) + kManifestNameSuffix);
}
