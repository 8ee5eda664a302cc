#include "doubles/fake_applications.h"

#include "platform/applications.h"

FakeApplications& Applications() {
  static FakeApplications applications;
  return applications;
}

void ResetApplications() { Applications() = FakeApplications{}; }

namespace platform {

std::optional<FileURL> URLForApplicationWithBundleIdentifier(const std::string& bundle_id,
                                                             Error* error) {
  ++Applications().lookups;
  if (bundle_id != "com.microsoft.Word") return std::nullopt;
  if (Applications().lookup_error) {
    ReportError(error, *Applications().lookup_error);
    return std::nullopt;
  }
  if (!Applications().word_path) return std::nullopt;
  return FileURLWithPath(*Applications().word_path, true);
}

bool OpenApplicationAtURL(const FileURL&, bool activates) {
  ++Applications().opens;
  Applications().opened_activating.push_back(activates);
  if (!Applications().open_succeeds) return false;
  ++Applications().running;
  if (Applications().on_open) Applications().on_open();
  return true;
}

std::size_t RunningApplicationCountWithBundleIdentifier(const std::string& bundle_id) {
  return bundle_id == "com.microsoft.Word" ? Applications().running : 0;
}

bool OpenURL(const std::string& url) {
  Applications().opened_urls.push_back(url);
  return Applications().open_url_succeeds;
}

}  // namespace platform
