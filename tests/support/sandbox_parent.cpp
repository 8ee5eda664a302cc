#include "support/sandbox_parent.h"

#include <filesystem>

// The temporary folder, links resolved.
std::string SandboxParentFolder() {
  return std::filesystem::canonical(std::filesystem::temp_directory_path()).string();
}
