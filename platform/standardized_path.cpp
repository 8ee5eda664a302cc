// stringByStandardizingPath, as our own string code for both backends: Foundation's may look at
// the disk (it resolves a "/private" prefix, among others), and a look inside Word's container
// can raise the system's data-access prompt from a mere comparison.
#include <string>
#include <vector>

#include "platform/file_manager.h"
#include "platform/url.h"

namespace platform {
namespace {

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  std::string current;
  for (char ch : path) {
    if (ch == '/') {
      if (!current.empty()) parts.push_back(current);
      current.clear();
    } else {
      current += ch;
    }
  }
  if (!current.empty()) parts.push_back(current);
  return parts;
}

}  // namespace

std::string StringByStandardizingPath(const std::string& path) {
  std::string expanded = path;
  if (!expanded.empty() && expanded.front() == '~' &&
      (expanded.size() == 1 || expanded[1] == '/')) {
    expanded = HomeDirectoryForCurrentUser().path + expanded.substr(1);
  }
  const bool absolute = !expanded.empty() && expanded.front() == '/';
  std::vector<std::string> kept;
  for (const std::string& part : Components(expanded)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!absolute) {
        kept.push_back(part);
      }
      continue;
    }
    kept.push_back(part);
  }
  std::string result = absolute ? "/" : "";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) result += '/';
    result += kept[i];
  }
  return result;
}

}  // namespace platform
