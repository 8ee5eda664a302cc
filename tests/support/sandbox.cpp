#include "support/sandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/sandbox_parent.h"
#include "support/settings_file.h"

namespace fs = std::filesystem;

namespace {

std::optional<std::string> Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

void Restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

std::optional<platform::Bytes> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return platform::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ReadText(const std::string& path) {
  const auto bytes = ReadBytes(path);
  return bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
}

void WriteText(const std::string& path, const std::string& text) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

void MakeFolder(const std::string& path) { fs::create_directories(path); }

void MakeLink(const std::string& link, const std::string& target) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
}

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

bool IsLink(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::string LinkTarget(const std::string& link) {
  std::error_code error;
  const fs::path target = fs::read_symlink(link, error);
  return error ? std::string() : target.string();
}

void Age(const std::string& path, int seconds) {
  const timespec then[2] = {{time(nullptr) - seconds, 0}, {time(nullptr) - seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), then, AT_SYMLINK_NOFOLLOW), 0) << path;
}

std::vector<std::string> SortedListing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void MakeWordBundle(const std::string& home) {
  const std::string contents = home + "/Applications/Microsoft Word.app/Contents";
  WriteText(contents + "/Info.plist",
            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
            "<key>CFBundleIdentifier</key><string>com.microsoft.Word</string>"
            "<key>CFBundleExecutable</key><string>Word</string></dict></plist>");
  MakeFolder(contents + "/MacOS");
  fs::copy_file("/usr/bin/true", contents + "/MacOS/Word", fs::copy_options::overwrite_existing);
}

void SandboxTest::SetUp() {
  saved_home_ = Env("HOME");
  saved_tmpdir_ = Env("TMPDIR");
  std::string why_no_parent;
  const auto parent = SandboxParentFolder(&why_no_parent);
  ASSERT_TRUE(parent) << why_no_parent;
  std::string pattern = *parent + "/veloquin-test-XXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr) << pattern;
  root_ = fs::canonical(pattern).string();
  home_ = root_ + "/home";
  tmp_ = root_ + "/tmp";
  MakeFolder(home_);
  MakeFolder(tmp_);
  setenv("HOME", home_.c_str(), 1);
  setenv("TMPDIR", tmp_.c_str(), 1);
  ForgetAllSettings();
}

void SandboxTest::TearDown() {
  ForgetAllSettings();
  Restore("HOME", saved_home_);
  Restore("TMPDIR", saved_tmpdir_);
  std::error_code ignored;
  // Folders a test made unwritable are opened up again so that they can be removed.
  for (auto it = fs::recursive_directory_iterator(root_, ignored);
       it != fs::recursive_directory_iterator(); it.increment(ignored)) {
    if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
  fs::remove_all(root_, ignored);
}

std::string SandboxTest::WordDocumentsPath() const {
  return home_ + "/Library/Containers/com.microsoft.Word/Data/Documents";
}

std::string SandboxTest::InstalledManifestPath() const {
  return WordDocumentsPath() + "/wef/7b41f0c6-92e5-4d3a-b8f7-6c05a1e9d2f4.veloquin-word-addin.xml";
}
