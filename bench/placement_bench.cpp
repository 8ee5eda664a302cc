// InstallInto against the least that any verified atomic copy must do, measured in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/remembered_folder.h"
#include "core/word_folder.h"
#include "installer/install_into.h"

namespace {

// A sandbox home holding Word's Documents folder, made once for the whole run.
struct Sandbox {
  std::string root;
  std::string documents;
  Sandbox() {
    char pattern[] = "/tmp/veloquin-bench-XXXXXX";
    root = mkdtemp(pattern);
    setenv("HOME", (root + "/home").c_str(), 1);
    documents = root + "/home/Library/Containers/com.microsoft.Word/Data/Documents";
    std::filesystem::create_directories(documents + "/wef");
  }
  ~Sandbox() { std::filesystem::remove_all(root); }
};

Sandbox& TheSandbox() {
  static Sandbox sandbox;
  return sandbox;
}

std::vector<char> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Read the file, write a temporary file, flush it, rename it over the target, read it back and
// compare: the floor under any verified atomic copy.
bool FloorCopy(const std::string& source, const std::string& target) {
  const std::vector<char> bytes = ReadWhole(source);
  const std::string temporary = target + ".tmp";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  const bool flushed = fsync(fd) == 0;
  close(fd);
  if (!written || !flushed || rename(temporary.c_str(), target.c_str()) != 0) return false;
  return ReadWhole(target) == bytes;
}

void BM_FloorCopy(benchmark::State& state) {
  const std::string target = TheSandbox().documents + "/wef/floor.xml";
  for (auto _ : state) {
    if (!FloorCopy(VELOQUIN_PACKAGED_MANIFEST, target)) state.SkipWithError("copy failed");
  }
}
BENCHMARK(BM_FloorCopy)->UseRealTime();

void BM_InstallInto(benchmark::State& state) {
  const platform::FileURL destination = platform::FileURLWithPath(TheSandbox().documents, true);
  const platform::FileURL manifest = platform::FileURLWithPath(VELOQUIN_PACKAGED_MANIFEST, false);
  for (auto _ : state) {
    platform::Error error;
    if (!InstallInto(destination, manifest, &error)) state.SkipWithError(error.description.c_str());
  }
}
BENCHMARK(BM_InstallInto)->UseRealTime();

void BM_IsWordDocuments(benchmark::State& state) {
  const auto folder = platform::FileURLWithPath(TheSandbox().documents + "/", true);
  for (auto _ : state) benchmark::DoNotOptimize(IsWordDocuments(folder));
}
BENCHMARK(BM_IsWordDocuments);

void BM_RememberedFolder(benchmark::State& state) {
  RememberFolderAccess(platform::FileURLWithPath(TheSandbox().documents, true));
  for (auto _ : state) {
    if (!RememberedFolder()) state.SkipWithError("no remembered folder");
  }
}
BENCHMARK(BM_RememberedFolder);

}  // namespace

BENCHMARK_MAIN();
