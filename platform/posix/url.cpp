#include "platform/url.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include "platform/file_errors.h"
#include "platform/posix/security_scope.h"

namespace platform {

struct SecurityScope {
  int active = 0;
};

namespace {

int gActiveAccesses = 0;

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Joined(const std::string& base, const std::string& component) {
  std::string c = component;
  while (!c.empty() && c.front() == '/') c.erase(c.begin());
  if (base.empty() || base.back() == '/') return WithoutTrailingSlashes(base + c);
  return WithoutTrailingSlashes(base + "/" + c);
}

}  // namespace

FileURL WithNewSecurityScope(FileURL url) {
  url.scope = std::make_shared<SecurityScope>();
  return url;
}

FileURL WithNewSecurityScopeForTest(FileURL url) { return WithNewSecurityScope(std::move(url)); }

// An empty path names no file, and every URL made from it stays empty: it never becomes the
// current folder, nor a path relative to it.
FileURL FileURLWithPath(const std::string& path, bool is_directory) {
  std::string absolute = path;
  if (!absolute.empty() && absolute.front() != '/') {
    char cwd[PATH_MAX];
    absolute = getcwd(cwd, sizeof cwd) != nullptr ? Joined(cwd, path) : std::string();
  }
  return FileURL{WithoutTrailingSlashes(absolute), is_directory, nullptr};
}

FileURL URLByAppendingPathComponent(const FileURL& url, const std::string& component,
                                    bool is_directory) {
  if (url.path.empty()) return FileURL{"", is_directory, url.scope};
  return FileURL{Joined(url.path, component), is_directory, url.scope};
}

FileURL URLByAppendingPathComponent(const FileURL& url, const std::string& component) {
  return URLByAppendingPathComponent(url, component, false);
}

FileURL URLByDeletingLastPathComponent(const FileURL& url) {
  if (url.path.empty()) return FileURL{"", true, url.scope};
  std::string path = url.path;
  const auto slash = path.rfind('/');
  path = (slash == std::string::npos || slash == 0) ? "/" : path.substr(0, slash);
  return FileURL{path, true, url.scope};
}

std::string URLPath(const FileURL& url) { return WithoutTrailingSlashes(url.path); }

FileURL URLByResolvingSymlinksInPath(const FileURL& url) {
  FileURL resolved = url;
  if (!IsUsablePath(url.path)) return resolved;
  char buffer[PATH_MAX];
  if (realpath(url.path.c_str(), buffer) != nullptr) {
    resolved.path = buffer;
    return resolved;
  }
  // The whole path does not exist: resolve the longest leading part that does.
  std::string head = url.path;
  std::string tail;
  while (head.size() > 1) {
    const auto slash = head.rfind('/');
    tail = head.substr(slash) + tail;
    head = slash == 0 ? "/" : head.substr(0, slash);
    if (realpath(head.c_str(), buffer) != nullptr) {
      resolved.path = WithoutTrailingSlashes(std::string(buffer) + tail);
      return resolved;
    }
  }
  return resolved;
}

bool StartAccessingSecurityScopedResource(const FileURL& url) {
  if (!url.scope) return false;
  ++url.scope->active;
  ++gActiveAccesses;
  return true;
}

void StopAccessingSecurityScopedResource(const FileURL& url) {
  if (!url.scope || url.scope->active == 0) return;
  --url.scope->active;
  --gActiveAccesses;
}

int ActiveSecurityScopedAccessCountForTest() { return gActiveAccesses; }

bool AccessIsActive(const FileURL& url) { return url.scope && url.scope->active > 0; }

}  // namespace platform
