#include "support/sandbox_parent.h"

#include <filesystem>

// The temporary folder, links resolved.
std::optional<std::string> SandboxParentFolder(std::string* why_not) {
  std::error_code error;
  const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  const std::filesystem::path real =
      error ? temporary : std::filesystem::canonical(temporary, error);
  if (error) {
    *why_not = "the temporary folder " + temporary.string() + " is not there: " + error.message();
    return std::nullopt;
  }
  return real.string();
}
